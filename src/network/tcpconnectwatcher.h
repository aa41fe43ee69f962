#pragma once
#include "foundation/event/watcher.h"
#include "network/buffer.h"
#include "network/tcpwatcher.h"

namespace Norvander::Network
{

/// Waits for a connect to complete or time out; queues what is written meanwhile.
class TcpConnectWatcher : public TcpWatcher, private Event::IoHandler, private Event::TimerHandler
{
public:
    /// Starts at once on the socket's loop; a time-out of 0 reports on the next pass.
    TcpConnectWatcher(TcpSocket *socket, double timeout);

    void detach() override;
    void attach(Event::Loop *loop) override;
    bool close() override;
    size_t write(const char *data, size_t size, bool buffered) override;

private:
    void onWritable(int fd) override;
    void onExpired() override;

    Event::IoWatcher _io;
    Event::TimerWatcher _timer;
    bool _closing = false;
    Buffer _output;
};

} // namespace Norvander::Network
