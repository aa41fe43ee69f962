#pragma once
#include "foundation/event/watcher.h"
#include "network/tcpwatcher.h"

namespace Norvander::Network
{

/// Tells the handler of a listening socket that a connection waits (onConnect).
class TcpListenWatcher : public TcpWatcher, private Event::IoHandler
{
public:
    explicit TcpListenWatcher(TcpSocket *socket);

    void detach() override { _io.stop(); }
    void attach(Event::Loop *loop) override;

private:
    void onReadable(int fd) override;

    Event::IoWatcher _io;
};

} // namespace Norvander::Network
