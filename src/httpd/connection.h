#pragma once
#include "foundation/event/watcher.h"
#include "httpd/premature.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Norvander::OpenSSL
{
class SslContext;
}
namespace Norvander::JSON
{
class Value;
}

namespace Norvander::Event
{
class Monitor;
}

namespace Norvander::Httpd
{

class Server;
class Workers;
class Handler;
class Collector;
class Pending;
class Features;
class Header;
class Endpoint;

/**
 * One accepted HTTP connection: reads heads and bodies, writes responses
 * through a 2048-byte output buffer, ends idle clients after 5 seconds. Owned
 * by itself. Writers return the number of bytes produced. Loop thread, except
 * while a worker of thread() owns it.
 */
class Connection : public Premature, private Event::TimerHandler
{
public:
    static constexpr size_t bufferSize = 2048;
    static constexpr double idleTime = 5.0;

    /// Throws std::runtime_error when accepting, the PROXY header or TLS fails.
    Connection(Server *server, Event::Loop *loop, Network::TcpSocket *listener, const OpenSSL::SslContext *context,
               Httpd::Handler *handler);
    ~Connection() override;

    size_t result(const Features &features, int code);
    size_t result(uint8_t major, uint8_t minor, int code);
    size_t headers(const Features &features);
    size_t header(const char *line, size_t size);
    size_t header(const char *name, size_t nameSize, const char *value, size_t valueSize);
    size_t header(const char *name, const char *value);
    size_t cookie(const char *name, size_t nameSize, const char *value, size_t valueSize, const char *attributes,
                  size_t attributesSize);
    size_t buffer(const char *data, size_t size);
    size_t flush();
    size_t write(const char *data, size_t size);
    size_t chunk(const char *data, size_t size);
    /// Ends the response; may delete the connection.
    void finalize(const Features &features);
    void response(const Features &features, int code);
    void response(const Features &features, int code, const char *contentType, const char *data, size_t size);
    /// 200, "application/json" and the value's compact text, well-formed UTF-8 whatever its strings hold (`JsonText`).
    void response(const Features &features, const JSON::Value &value);
    /// Answers and closes whatever keep-alive asked.
    void close(const Features &features, int code, const char *message);
    void close(uint8_t major, uint8_t minor, int code, const char *message);
    bool close();
    /// From onUpgrade only; deletes this connection in every case.
    bool accept(const Header &header, Endpoint *endpoint);
    /**
     * Runs `function` on a worker thread that owns the socket (blocking) while
     * the loop leaves the connection alone; the function answers and ends with
     * finalize or close. False when not responding or already detached.
     * `blocking` runs it on the server's pool for work that may wait long.
     */
    bool thread(const std::function<void()> &function, bool blocking = false);
    /// Serves one file from a worker thread, with no document root.
    bool filethread(const Features &features, const std::string &path);
    bool secure() const { return _secure; }
    bool detached() const { return _detached; }
    /// Worker thread: whether the client has closed its side or the link broke, so that nothing should be done
    /// for it any more.
    bool hungUp();
    Server *server() const { return _server; }

private:
    void onSecured(Network::TcpSocket *socket) override;
    void onData(Network::TcpSocket *socket, Network::Buffer *buffer) override;
    void onClosed(Network::TcpSocket *socket) override;
    void onLost(Network::TcpSocket *socket) override;
    void onExpired() override;

    void parse(Network::Buffer *buffer, const Event::Monitor &guard, const Event::Monitor &self);
    size_t parseHeader(Network::Buffer *buffer);
    size_t parseChunksize(Network::Buffer *buffer);
    size_t parseChunk(Network::Buffer *buffer);
    size_t parseBody(Network::Buffer *buffer);
    size_t feed(Network::Buffer *buffer, size_t size);
    void completed();
    void abort();
    void bad();
    void gone();
    double now() const;

    Server *_server;
    Httpd::Handler *_handler;
    Collector *_collector = nullptr;
    Pending *_pending = nullptr;
    size_t _remaining = 0;
    double _activity = 0;
    Event::TimerWatcher _timer;
    char _output[bufferSize];
    size_t _fill = 0;
    bool _secure = false;
    bool _detached = false;
    /// The next size line follows chunk data and its CR LF.
    bool _afterChunk = false;
    /// Inside onData: a worker job waits until the loop is done with the input.
    bool _reading = false;
    std::function<void()> _queued;
    /// The pool `_queued` goes to.
    Workers *_queuedTo = nullptr;
};

} // namespace Norvander::Httpd
