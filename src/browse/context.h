#pragma once
/*
 * The asynchronous HTTP/1.1 client (namespace `Norvander::Browse`) on one loop, no locks: `Url` (parts, relative
 * references, order, query edits) and the response `Header`; `Connection`/`HttpConnection`/`HttpsConnection`
 * (request writing, head of at most 1 MiB, chunked, length and until-close bodies, deadline, certificate verdict 0
 * to 3), the pool `Base` with `Delayed` requests and `Failure` reports, `Connector` with the `IpAddresses` black
 * and white lists, `Context` with one `Queue` per host (A and AAAA lookups, per-host limit, failover to the next
 * address, `Task` requests that may insist on a verified peer, `Idle` keep-alive connections); proxies `Proxy`,
 * `Via`, `DynamicVia`, `ProxyHandshake` (CONNECT, SOCKS5, PROXY v2); `Download` and `Post` with redirects and the
 * `Cache` rules, `File` and the blocking `BlockingFile` on a private loop.
 *
 * It links: httpd (the request model's lines and decoding), network, dns, mime, foundation_filter,
 * foundation_toolbox, foundation_event.
 */
#include "browse/connector.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace DNS
{
class Context;
}

namespace Norvander::Browse
{

class Cache;
class Downloader;
class PostData;
class Queue;
class Url;

/// What the statistics callback sees of one host queue.
class Stats
{
public:
    explicit Stats(const Queue &queue) : _queue(queue) {}
    const Dns::Hostname &host() const;
    size_t connections() const;
    size_t waiting() const;
    size_t idle() const;

private:
    const Queue &_queue;
};

/**
 * The asynchronous HTTP/1.1 client of one loop and one local address: a queue per
 * host name, at most `perHost` connections to one host, keep-alive reuse.
 */
class Context : public Connector
{
public:
    Context(Event::Loop *loop, const DNS::Ip &local, DNS::Context &resolver, Cache *cache = nullptr);
    ~Context() override;

    /**
     * The abort handle; valid until the handler's final callback. With `verified`
     * the request fails with "peer certificate not verified" unless the peer is a
     * TLS server whose certificate was verified for the host name: requests that
     * carry credentials or tokens ask for that.
     */
    Operation *connect(const Url &url, Browse::Handler *handler, bool verified = false);
    using Connector::connect;

    Operation *download(const Url &url, Downloader *downloader, size_t redirects, bool verified = false);
    Operation *download(const Url &url, PostData &&data, Downloader *downloader, size_t redirects,
                        bool verified = false);

    /// Installs a proxy endpoint that follows its host's address; false keeps the old one.
    bool proxy(const char *address);
    bool proxy(const Proxy *proxy) override;
    bool proxy(const Proxy &proxy) override { return this->proxy(&proxy); }

    void stats(const std::function<void(const Stats &)> &callback) const;
    size_t connections(const Dns::Hostname &host) const;
    size_t connections() const;
    size_t queue(const Dns::Hostname &host) const;
    size_t queue() const;

    Cache *cache() const { return _cache; }
    DNS::Context &resolver() const { return _resolver; }

    /// Called by a queue that is destroyed.
    void remove(Queue *queue);
    Operation *add(const Dns::Hostname &host, uint16_t port, bool secure, Browse::Handler *handler, bool verified);

    /// Most connections in use towards one host name.
    uint64_t perHost = 2;
    /// Longest response body a download takes, in bytes; 0: no limit. A longer one fails with "body too large".
    uint64_t bodyLimit = 0;
    /// Seconds a finished keep-alive connection stays idle for later requests; 0 closes it.
    double idleKeep = 0.0;

private:
    const Queue *find(const Dns::Hostname &host) const;

    DNS::Context &_resolver;
    Cache *_cache;
    std::vector<Queue *> _queues;
};

} // namespace Norvander::Browse
