#include "responsive/downloader.h"

#include "browse/context.h"
#include "browse/file.h"
#include "browse/url.h"
#include "dns/resolver.h"
#include "magic/mimetype.h"

#include <ev.h>

#include <cmath>
#include <cstring>
#include <exception>

namespace Norvander::Responsive
{

const Browse::IpAddresses &internalRanges()
{
    static const char text[] = "0.0.0.0/8;10.0.0.0/8;100.64.0.0/10;127.0.0.0/8;169.254.0.0/16;172.16.0.0/12;"
                               "192.168.0.0/16;224.0.0.0/4;240.0.0.0/4;::/128;::1/128;::ffff:0:0/96;fc00::/7;"
                               "fe80::/10;ff00::/8";
    static const Browse::IpAddresses ranges(text, sizeof text - 1);
    return ranges;
}

void restrict(Browse::Context &client)
{
    client.blacklist.append(internalRanges());
    client.bodyLimit = defaultBodyLimit;
}

void Downloader::get(const char *url, const ResourceCallback &callback)
{
    std::unique_ptr<Browse::Url> parsed;
    Request *request = nullptr;
    try
    {
        parsed = std::make_unique<Browse::Url>(url == nullptr ? "" : url);
        request = new Request(_client->loop(), this, callback, timeout);
    }
    catch (const std::exception &)
    {
        callback(nullptr);
        return;
    }
    // counted first: the request's end lowers the count, whenever it comes
    ++_outstanding;
    _requests.insert(request);
    try
    {
        request->start(_client->download(*parsed, request, 10));
    }
    catch (const std::exception &)
    {
        delete request;
    }
}

void Downloader::cancel()
{
    while (!_requests.empty())
        (*_requests.begin())->cancel();
}

void drain(Event::Loop *loop, Browse::Context &client)
{
    struct Deadline : Event::TimerHandler
    {
        void onExpired() override { passed = true; }
        bool passed = false;
    } deadline;
    Event::TimerWatcher timer(loop, 1.0, 0, &deadline);
    while (client.connections() != 0 && !deadline.passed)
        ev_run(loop->loop(), EVRUN_ONCE);
}

namespace
{

/// Seconds from now to the first whole second of the loop's clock at least `timeout` away.
double aligned(Event::Loop *loop, double timeout)
{
    // the downloads a document asks for within one second end in one loop pass when they run out of time: ended
    // one pass after another, each would hand its connection to a waiting download that the next pass ends too
    const double now = ev_now(loop->loop());
    return std::ceil(now + timeout) - now;
}

} // namespace

Request::Request(Event::Loop *loop, Responsive::Downloader *owner, ResourceCallback callback, double timeout)
    : _owner(owner), _callback(std::move(callback)), _timer(loop, aligned(loop, timeout), 0, this)
{
}

void Request::onDownloaded(const Browse::File &file)
{
    _operation = nullptr;
    std::string detected;
    if (file.contentType().empty())
    {
        try
        {
            detected = file.name().empty()
                           ? Magic::MimeType(_owner->_detector, file.body(), file.size()).str()
                           : Magic::MimeType(_owner->_detector, file.name().c_str(), file.body(), file.size()).str();
        }
        catch (const std::exception &)
        {
            detected.clear();
        }
    }
    _resource = std::make_shared<File>(file, std::move(detected));
    delete this;
}

void Request::onFailed(int code, const char *message)
{
    (void)code;
    (void)message;
    _operation = nullptr;
    delete this;
}

void Request::onExpired()
{
    // the client hears nothing more of an aborted download, so the request ends here
    if (Browse::Operation *operation = _operation)
    {
        _operation = nullptr;
        operation->abort();
    }
    delete this;
}

Request::~Request()
{
    _timer.stop();
    --_owner->_outstanding;
    _owner->_requests.erase(this);
    ResourceCallback callback = std::move(_callback);
    try
    {
        callback(_resource);
    }
    catch (const std::exception &)
    {
        // a destructor must not throw; counted wrappers record these errors before they get here
    }
}

DefaultResources::DefaultResources(const Restrictions &restrictions)
    : _resolver(std::make_unique<Dns::Resolver>(&_loop, true)),
      _context(std::make_unique<Browse::Context>(&_loop, DNS::Ip("0.0.0.0"), *_resolver))
{
    _context->blacklist = restrictions.refused;
    _context->whitelist = restrictions.allowed;
    restrict(*_context);
    _client = _context.get();
}

DefaultResources::~DefaultResources()
{
    // a connection whose response was delivered may still be ending, on this loop, which goes with us
    cancel();
    drain(&_loop, *_context);
    _context.reset();
    ev_run(_loop.loop(), EVRUN_NOWAIT);
}

void DefaultResources::run()
{
    while (_outstanding != 0)
        ev_run(_loop.loop(), EVRUN_ONCE);
}

} // namespace Norvander::Responsive
