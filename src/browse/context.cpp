#include "browse/context.h"

#include "browse/download.h"
#include "browse/dynamicvia.h"
#include "browse/failure.h"
#include "browse/post.h"
#include "browse/queue.h"
#include "browse/url.h"

#include <strings.h>

#include <algorithm>

namespace Norvander::Browse
{

const Dns::Hostname &Stats::host() const
{
    return _queue.host();
}

size_t Stats::connections() const
{
    return _queue.inUse();
}

size_t Stats::waiting() const
{
    return _queue.waiting();
}

size_t Stats::idle() const
{
    return _queue.idle();
}

Context::Context(Event::Loop *loop, const DNS::Ip &local, DNS::Context &resolver, Cache *cache)
    : Connector(loop, local), _resolver(resolver), _cache(cache)
{
}

Context::~Context()
{
    for (Queue *queue : std::vector<Queue *>(_queues))
        queue->orphan();
    _queues.clear();
}

static bool sameHost(const Dns::Hostname &a, const Dns::Hostname &b)
{
    return strcasecmp(a.ascii() == nullptr ? "" : a.ascii(), b.ascii() == nullptr ? "" : b.ascii()) == 0;
}

Operation *Context::connect(const Url &url, Browse::Handler *handler, bool verified)
{
    const std::string &text = url.text();
    if (text.size() > 6 && strncasecmp(text.c_str(), "http://", 7) == 0)
        return add(url.hostname(), url.effectiveport(), false, handler, verified);
    if (text.size() > 7 && strncasecmp(text.c_str(), "https://", 8) == 0)
        return add(url.hostname(), url.effectiveport(), true, handler, verified);
    return new Failure(_loop, "Protocol not supported", handler);
}

Operation *Context::add(const Dns::Hostname &host, uint16_t port, bool secure, Browse::Handler *handler, bool verified)
{
    for (Queue *queue : _queues)
        if (queue->alive() && sameHost(queue->host(), host))
            if (Operation *operation = queue->add(port, secure, perHost, handler, verified)) return operation;
    auto *queue = new Queue(this, host, _resolver, idleKeep, timeout);
    _queues.push_back(queue);
    Operation *operation = queue->add(port, secure, perHost, handler, verified);
    if (operation != nullptr) return operation;
    // no lookup could start: the queue can serve nobody
    delete queue;
    return new Failure(_loop, "IP lookup error", handler);
}

void Context::remove(Queue *queue)
{
    auto found = std::find(_queues.begin(), _queues.end(), queue);
    if (found != _queues.end()) _queues.erase(found);
}

bool Context::proxy(const char *address)
{
    try
    {
        Proxy parsed(address);
        return proxy(&parsed);
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool Context::proxy(const Proxy *proxy)
{
    try
    {
        _via = std::make_shared<DynamicVia>(*proxy, _loop, &_resolver);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

void Context::stats(const std::function<void(const Stats &)> &callback) const
{
    for (const Queue *queue : _queues)
        callback(Stats(*queue));
}

const Queue *Context::find(const Dns::Hostname &host) const
{
    for (const Queue *queue : _queues)
        if (sameHost(queue->host(), host)) return queue;
    return nullptr;
}

size_t Context::connections(const Dns::Hostname &host) const
{
    const Queue *queue = find(host);
    return queue == nullptr ? 0 : queue->inUse();
}

size_t Context::connections() const
{
    size_t sum = 0;
    for (const Queue *queue : _queues)
        sum += queue->inUse();
    return sum;
}

size_t Context::queue(const Dns::Hostname &host) const
{
    const Queue *queue = find(host);
    return queue == nullptr ? 0 : queue->waiting();
}

size_t Context::queue() const
{
    size_t sum = 0;
    for (const Queue *queue : _queues)
        sum += queue->waiting();
    return sum;
}

} // namespace Norvander::Browse

namespace Norvander::Browse
{

Operation *Context::download(const Url &url, Downloader *downloader, size_t redirects, bool verified)
{
    auto *download = new Download(this, url, downloader, redirects, verified);
    download->start();
    return download;
}

Operation *Context::download(const Url &url, PostData &&data, Downloader *downloader, size_t redirects, bool verified)
{
    auto *post = new Post(this, url, std::move(data), downloader, redirects, verified);
    post->start();
    return post;
}

} // namespace Norvander::Browse
