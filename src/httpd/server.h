#pragma once
/*
 * The HTTP/1.1 and WebSocket server (namespace `Norvander::Httpd`) on one loop: `Server` with plain and TLS
 * listeners, the connection maximum and the redirect of plain GETs to the secure port; `Premature`/`Connection`
 * reading heads (64 KiB at most, framing that another parser could read otherwise refused), chunked and sized
 * bodies into `Collector`s (`DataCollector`, `FormCollector`, 10 MiB) and writing responses through a 2048-byte
 * buffer with the 5-second idle limit; `Connection::thread` on the bounded "httpd" `Workers` pool, handed back
 * through `Detached`; `WebSocket` with its `Endpoint` (16 MiB frame and message cap; `detach` from an endpoint's
 * `onConnected` and `attach`/`report` on another loop hand a stream to another thread, after which the accepting
 * side leaves it alone; `wait` and the endpoint's `onWritable` pace a writer by the socket's drained output);
 * `Directory`/`File` static files with MD5 entity tags and 304; the request model shared with the HTTP client:
 * `Header`, `Method`, `Resource`, `Version`, `Line`, `Features`, `ETags`, `Cookies`, `Variables`; `JsonText`, the
 * one writer of JSON answers and WebSocket messages, which writes ill-formed UTF-8 as U+FFFD.
 *
 * It links: network, mime, magic, openssl, foundation_filter, foundation_json.
 */
#include "dns/ipaddress.h"
#include "dns/iprange.h"
#include "foundation/event/watcher.h"
#include "httpd/handler.h"
#include "httpd/workers.h"
#include "network/tcphandler.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvander::OpenSSL
{
class SslContext;
}
namespace Norvander::Network
{
class TcpSocket;
}

namespace Norvander::Httpd
{

/**
 * The connection count and maximum, shared with every WebSocket: a stream handed to a thread of its own may end
 * there after the server is gone (at shutdown), and its last decrement must still find the count. Once the
 * server is gone, a decrement no longer wakes it.
 */
class Tally
{
public:
    explicit Tally(int64_t maximum) : _maximum(maximum) {}
    /// Any thread: a connection or WebSocket ended.
    void decrement();

private:
    friend class Server;
    std::atomic<int64_t> _count{0};
    std::atomic<int64_t> _maximum;
    std::mutex _mutex;
    /// The server's wake-up while it exists; under the mutex.
    Event::SyncWatcher *_wakeup = nullptr;
};

/**
 * The HTTP server of one loop: its listeners, the connection count and
 * maximum, and the bounded worker pool of Connection::thread. While secure
 * listeners exist, plain ones only redirect GETs to the secure port.
 */
class Server : private Network::TcpHandler, private Event::SyncHandler, private Handler
{
public:
    /// `context` may be null (then no secure listener); `maxConnections` 0 is unbounded.
    Server(Event::Loop *loop, OpenSSL::SslContext *context, Httpd::Handler *handler, int64_t maxConnections,
           size_t threads = 8);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    ~Server() override;

    bool listen(const Dns::IpAddress &address, uint16_t port, bool secure);
    uint16_t port(bool secure) const;
    void close();
    /// Any thread: a connection or WebSocket of this server ended.
    void decrement() { _tally->decrement(); }
    /// For what may end after the server.
    const std::shared_ptr<Tally> &tally() const { return _tally; }
    bool proxied(const Dns::IpAddress &address) const;

    /// Loop thread; raising it resumes paused listeners when the count is below it.
    void maxConnections(int64_t maximum);
    int64_t maxConnections() const { return _tally->_maximum.load(); }
    int64_t connections() const { return _tally->_count.load(); }
    bool paused() const { return _paused; }
    void trustProxies(std::vector<Dns::IpRange> ranges) { _proxies = std::move(ranges); }
    /// One complete header line without its end, sent after every status line.
    void fixedHeader(const std::string &line) { _fixed += line + "\r\n"; }
    const std::string &fixedHeaders() const { return _fixed; }
    Event::Loop *loop() const { return _loop; }
    /// Loop thread: the TLS context of the secure connections accepted from now on; it must outlive them.
    void context(OpenSSL::SslContext *context) { _context = context; }
    Workers &workers() { return _workers; }
    /// A pool of its own for work that may wait long on something else (a settings database that does not
    /// answer), so that the work of `workers()` never queues behind it.
    Workers &blocking() { return _blocking; }

private:
    void onConnect(Network::TcpSocket *listener) override;
    void onSynchronize() override;
    Pending *onFetch(Connection *connection, const Header &header) override;
    Collector *onHeader(Connection *connection, const Header &header) override;
    Endpoint *onConnect(Connection *connection, const Header &header) override;
    void pause();
    void resume();

    Event::Loop *_loop;
    std::list<std::unique_ptr<Network::TcpSocket>> _plain;
    std::list<std::unique_ptr<Network::TcpSocket>> _secure;
    OpenSSL::SslContext *_context;
    Httpd::Handler *_handler;
    std::shared_ptr<Tally> _tally;
    std::vector<Dns::IpRange> _proxies;
    Event::SyncWatcher _wakeup;
    std::string _fixed;
    bool _paused = false;
    Workers _workers;
    Workers _blocking;
};

} // namespace Norvander::Httpd
