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
#include <unordered_set>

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

/// Runs the loop (at most a second) until the client's connections have ended, which they do on that loop.
void drain(Event::Loop *loop, Browse::Context &client);

class Request;

class Downloader : public Resources
{
public:
    void get(const char *url, const ResourceCallback &callback) override;

    uint64_t outstanding() const { return _outstanding; }
    /// Seconds one download may take, redirects included; it ends at the next whole second of the loop's clock.
    double timeout = defaultDownloadTimeout;

    /// Ends every download still running; each answers its caller with no resource.
    void cancel();

protected:
    friend class Request;

    Downloader() = default;
    ~Downloader() override = default;

    /// MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING.
    Magic::Cookie _detector{0x410};
    Browse::Context *_client = nullptr;
    uint64_t _outstanding = 0;
    std::unordered_set<Request *> _requests;
};

/// One download; deletes itself after the client's report (or its own time-out) and answers as it goes.
class Request : public Browse::Downloader, private Event::TimerHandler
{
public:
    Request(Event::Loop *loop, Responsive::Downloader *owner, ResourceCallback callback, double timeout);
    void start(Browse::Operation *operation) { _operation = operation; }
    /// Aborts the download and answers without a resource.
    void cancel() { onExpired(); }

    void onDownloaded(const Browse::File &file) override;
    void onFailed(int code, const char *message) override;
    virtual ~Request();

private:
    void onExpired() override;

    Responsive::Downloader *_owner;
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
