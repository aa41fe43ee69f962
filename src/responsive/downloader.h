#pragma once
/*
 * Downloading resources with the HTTP client. A Downloader counts its
 * outstanding requests; each Request lives from the start of its download to the
 * client's one report, and answers its caller as it ends. DefaultResources is a
 * self-contained Downloader with its own loop, resolver and client for
 * synchronous rendering: it belongs to the thread that made it, and must not be
 * destroyed while anything is outstanding (run() until it is not).
 *
 * Documents name arbitrary URLs, so every client made here refuses the
 * internal ranges (`internalRanges()`) besides its configured black list, and
 * cuts bodies and downloads that are too large or too slow.
 */
#include "browse/downloader.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "magic/cookie.h"
#include "responsive/resources.h"

#include <cstdint>
#include <memory>

namespace Norvander::Browse
{
class Context;
class Operation;
} // namespace Norvander::Browse

namespace Norvander::Dns
{
class Resolver;
}

namespace Norvander::Responsive
{

/// Loopback, private, link-local, shared, multicast, reserved and unspecified ranges, IPv4 and IPv6 (mapped too).
const Browse::IpAddresses &internalRanges();

/// Longest body and longest download (redirects included) that a document may fetch.
inline constexpr uint64_t defaultBodyLimit = 32 * 1024 * 1024;
inline constexpr double defaultDownloadTimeout = 30.0;

/// Gives a document client its fixed refusals: the internal ranges and the body limit.
void restrict(Browse::Context &client);

class Downloader : public Resources
{
public:
    void get(const char *url, const ResourceCallback &callback) override;

    uint64_t outstanding() const { return _outstanding; }
    /// Seconds one download may take, redirects included.
    double timeout = defaultDownloadTimeout;

protected:
    Downloader() = default;
    ~Downloader() override = default;

    /// MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING.
    Magic::Cookie _detector{0x410};
    Browse::Context *_client = nullptr;
    uint64_t _outstanding = 0;
};

/// One download; deletes itself after the client's report (or its own time-out) and answers as it goes.
class Request : public Browse::Downloader, private Event::TimerHandler
{
public:
    Request(Event::Loop *loop, uint64_t *outstanding, Magic::Cookie *detector, ResourceCallback callback,
            double timeout);
    void start(Browse::Operation *operation) { _operation = operation; }

    void onDownloaded(const Browse::File &file) override;
    void onFailed(int code, const char *message) override;
    virtual ~Request();

private:
    void onExpired() override;

    uint64_t *_outstanding;
    Magic::Cookie *_detector;
    std::shared_ptr<const Resource> _resource;
    ResourceCallback _callback;
    Event::TimerWatcher _timer;
    Browse::Operation *_operation = nullptr;
};

class DefaultResources : public Downloader
{
public:
    explicit DefaultResources(const Restrictions &restrictions);
    ~DefaultResources() override;

    /// Runs the private loop until nothing is outstanding; returns at once when nothing is.
    void run() override;

    Event::Loop *loop() { return &_loop; }
    Browse::Context &client() { return *_context; }

private:
    Event::ThreadLoop _loop;
    std::unique_ptr<Dns::Resolver> _resolver;
    std::unique_ptr<Browse::Context> _context;
};

} // namespace Norvander::Responsive
