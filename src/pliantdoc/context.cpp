#include "pliantdoc/context.h"

#include "image/image.h"
#include "log/downloads.h"

#include <ev.h>

namespace Pliantdoc
{

using Norvander::Responsive::DimensionCallback;
using Norvander::Responsive::Resource;
using Norvander::Responsive::ResourceCallback;

Context::Context(Norvander::Browse::Context *client, Norvander::Event::Loop *loop, Log::Downloads *log, double tick)
    : _loop(loop), _log(log), _tick(tick), _timer(loop, tick, tick, this)
{
    _client = client;
}

Context::~Context()
{
    _timer.stop();
    // downloads still running answer now, while the maps they touch exist
    cancel();
}

int64_t Context::now() const
{
    return static_cast<int64_t>(ev_now(_loop->loop()));
}

void Context::get(const char *url, const ResourceCallback &callback)
{
    std::string key = url == nullptr ? "" : url;
    auto found = _pending.find(key);
    if (found != _pending.end())
    {
        found->second->callbacks.push_back(callback);
        return;
    }
    _log->append(key, ev_now(_loop->loop()));
    auto callbacks = std::make_shared<Callbacks>();
    callbacks->callbacks.push_back(callback);
    // The answer finds its entry by the entry's own key, which stays where it is until the answer erases it: an
    // answer of two pointers is kept inside the function object, where one holding the URL and the entry would cost
    // every queued download an allocation and a copy of its URL.
    const std::string *pending = &_pending.emplace(std::move(key), std::move(callbacks)).first->first;
    Downloader::get(pending->c_str(),
                    [this, pending](const std::shared_ptr<const Resource> &resource)
                    {
                        auto found = _pending.find(*pending);
                        const std::shared_ptr<Callbacks> callbacks = std::move(found->second);
                        // out of the map first: a caller that asks again from its callback starts a new download
                        _pending.erase(found);
                        for (const auto &callback : callbacks->callbacks)
                            callback(resource);
                    });
}

void Context::dimension(const char *src, const DimensionCallback &callback)
{
    size(Norvander::Responsive::canonical(src), callback);
}

void Context::size(const std::string &url, const DimensionCallback &callback)
{
    auto found = _sizes.find(url);
    if (found != _sizes.end())
    {
        found->second.used = now();
        callback(found->second);
        return;
    }
    get(url.c_str(),
        [this, url, callback](const std::shared_ptr<const Resource> &resource)
        {
            if (!resource) return callback(Norvander::Responsive::Dimension());
            Norvander::Responsive::Dimension measured = Norvander::Responsive::measure(resource);
            // a body that is no image is kept as 0 by 0 like any other answer: asking again would fetch it again
            auto entry = _sizes.insert_or_assign(url, Dimension(measured.width, measured.height, now())).first;
            callback(entry->second);
        });
}

void Context::onExpired()
{
    const int64_t threshold = static_cast<int64_t>(ev_now(_loop->loop()) - _tick);
    for (auto entry = _sizes.begin(); entry != _sizes.end();)
        if (entry->second.used < threshold)
            entry = _sizes.erase(entry);
        else
            ++entry;
}

} // namespace Pliantdoc
