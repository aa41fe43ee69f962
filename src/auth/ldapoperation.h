#pragma once
#include "auth/bindrequest.h"
#include "auth/operation.h"
#include "dns/hostname.h"
#include "foundation/event/watcher.h"
#include "network/tcphandler.h"
#include "network/tcpsocket.h"

namespace Norvander::Auth::Ldap
{

class Engine;

/**
 * One simple bind: connect (1 s), TLS for ldaps (the certificate judged before
 * anything is written), the BindRequest, the BindResponse, then an unbind and
 * the server's close. The time limit of the engine runs from the start to the
 * end of all this: a verdict not given by then is a refusal, and a session
 * still open after its verdict is dropped. cancel() before the verdict drops
 * the connection and deletes the operation without a report; after the verdict
 * the operation ends on its own.
 */
class Operation : public Auth::Operation, private Network::TcpHandler, private Event::TimerHandler
{
public:
    Operation(Auth::Handler *handler, const char *user, const char *password, const Engine &engine);
    ~Operation() override = default;

    void cancel() override;

private:
    void onFailure(Network::TcpSocket *socket) override;
    void onTimeout(Network::TcpSocket *socket) override;
    void onClosed(Network::TcpSocket *socket) override;
    void onLost(Network::TcpSocket *socket) override;
    void onConnected(Network::TcpSocket *socket) override;
    void onSecured(Network::TcpSocket *socket) override;
    void onData(Network::TcpSocket *socket, Network::Buffer *buffer) override;
    using TimerHandler::onExpired;
    void onExpired() override;

    /// Refuses and closes; the close reports back through onClosed.
    void refuse();
    /// For callbacks after which the socket is idle.
    void end();

    Network::TcpSocket _socket;
    BindRequest _request;
    Event::TimerWatcher _timer;
    Dns::Hostname _host;
    bool _named;
    bool _tls;
};

} // namespace Norvander::Auth::Ldap
