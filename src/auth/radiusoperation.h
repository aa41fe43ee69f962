#pragma once
#include "auth/accessrequest.h"
#include "auth/operation.h"
#include "foundation/event/watcher.h"
#include "network/udpsocket.h"

#include <cstdint>

namespace Norvander::Dns
{
class IpAddress;
}

namespace Norvander::Auth::Radius
{

class Engine;

/// One Access-Request, sent at 0, 0.5 and 1 second and refused at 1.5 seconds without a fitting reply.
class Operation : public Auth::Operation, private Network::UdpHandler, private Event::TimerHandler
{
public:
    Operation(Auth::Handler *handler, const char *user, const char *password, const std::string &nas, Engine *engine,
              Event::Loop *loop, const Dns::IpAddress &address, uint16_t port);
    ~Operation() override = default;

    /// Deletes the operation without a report.
    void cancel() override;

private:
    void onData(Network::UdpSocket *socket, const Network::NetAddress &address, const char *data, long size) override;
    using TimerHandler::onExpired;
    void onExpired() override;

    Engine *_engine;
    AccessRequest _request;
    Event::TimerWatcher _timer;
    uint64_t _attempts = 0;
    Network::UdpSocket _socket;
};

} // namespace Norvander::Auth::Radius
