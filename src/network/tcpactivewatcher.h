#pragma once
#include "foundation/event/watcher.h"
#include "network/buffer.h"
#include "network/tcpwatcher.h"

namespace Norvander::Network
{

/// Reads and writes a connected plain socket.
class TcpActiveWatcher : public TcpWatcher, protected Event::IoHandler
{
public:
    /// Takes over `output` (a connect watcher's queue) when given; runs only when `loop` is set.
    TcpActiveWatcher(TcpSocket *socket, Event::Loop *loop, Buffer *output = nullptr);

    void detach() override;
    void attach(Event::Loop *loop) override;
    bool close() override;
    bool tlsStartable() const override { return !_closing && _output.empty(); }
    size_t write(const char *data, size_t size, bool buffered) override;
    size_t write(const iovec *vector, size_t count, bool buffered) override;
    size_t buffer(const char *data, size_t size) override;
    size_t buffer(const iovec *vector, size_t count, size_t skip) override;
    bool wait() override;
    void report() override;
    bool flush() override;
    bool pending() const override { return !_output.empty(); }

    Buffer &input() { return _input; }

protected:
    /// Both events: writable first, then readable only while this watcher still runs on the same loop.
    void onActive(int fd, int events) override;
    void onReadable(int fd) override;
    void onWritable(int fd) override;
    /// Changes the I/O interest, touching libev only when it differs.
    void interest(int events);

    Event::Loop *_loop;
    Event::IoWatcher _io;
    int _events;
    Buffer _output;
    Buffer _input;
    bool _closing = false;
};

} // namespace Norvander::Network
