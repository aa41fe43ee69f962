/*
 * Joins the protocol side, _connection, to the transport, whose current stage is the object in
 * _state. Received octets travel from process() through the state to onReceived() and the parser;
 * outgoing frames arrive in onData() and go to the state's send(). A state's process() returns its
 * successor, which install() puts in place. Handler callbacks may destroy this object, so a
 * Monitor guards the places where work continues after one.
 */
#include "amqp/tcpconnection.h"
#include "amqp/address.h"
#include "amqp/tcpclosed.h"
#include "amqp/tcphandler.h"
#include "amqp/tcpresolver.h"
#include <algorithm>
#include <climits>

namespace AMQP
{

namespace
{
/// Seconds; every negative value waits without limit, and a larger one than an int holds is cut to it.
int timeout(const Address &address)
{
    // An option of -30 becomes -1, while 0 stays 0.
    return int(std::clamp<long long>(address.option("connectTimeout", 5), -1, INT_MAX));
}
} // namespace

TcpConnection::TcpConnection(TcpHandler *handler, const Address &address)
    : _handler(handler),
      _state(std::make_unique<TcpResolver>(this, address.hostname(), address.port(), address.secure(), timeout(address),
                                           ConnectionOrder(address.option("connectionOrder")))),
      _connection(this, address.login(), address.vhost())
{
    _handler->onAttached(this);
}

TcpConnection::~TcpConnection()
{
    if (_handler && fileno() >= 0) _handler->monitor(this, fileno(), 0);
    // The state is destroyed after this body and still reports to its parent; with no handler set
    // those reports end here.
    _handler = nullptr;
}

void TcpConnection::install(TcpState *state)
{
    // the successor first: the predecessor's destruction reports to the connection in its new state
    std::unique_ptr<TcpState> old(std::move(_state));
    _state.reset(state);
    // Destroying a state that still owns a socket reports the loss, and the handler may then
    // destroy this connection. No member may be used after this line.
    old.reset();
}

void TcpConnection::process(int fd, int flags)
{
    Monitor monitor(this);
    TcpState *next = _state->process(monitor, fd, flags);
    // The order matters: _state may be read only while the connection is alive. A null result
    // means there is nothing to install, and the same state means no change.
    if (!monitor.valid() || next == nullptr || next == _state.get()) return;
    install(next);
}

bool TcpConnection::close(bool immediate)
{
    if (!immediate) return _connection.close();
    if (_state->closed())
    {
        _connection.fail("connection prematurely closed by client");
        return true;
    }
    Monitor monitor(this);
    const char *message = "connection prematurely closed by client";
    bool reported = _connection.fail(message);
    if (!monitor.valid()) return true;
    if (reported && _handler) _handler->onError(this, message);
    if (!monitor.valid()) return true;
    onLost(_state.get());
    if (!monitor.valid()) return true;
    install(new TcpClosed(this));
    return true;
}

void TcpConnection::onProperties(Connection *, const Table &server, Table &client)
{
    if (_handler) _handler->onProperties(this, server, client);
}

uint16_t TcpConnection::onNegotiate(Connection *, uint16_t interval)
{
    // TcpConnected only notes this size and resizes its buffer after the running parse, since the
    // buffer is out of the state until then.
    _state->maxframe(_connection.maxFrame());
    return _handler ? _handler->onNegotiate(this, interval) : interval;
}

void TcpConnection::onData(Connection *, const char *buffer, size_t size)
{
    _state->send(buffer, size);
}

void TcpConnection::onHeartbeat(Connection *)
{
    if (_handler) _handler->onHeartbeat(this);
}

void TcpConnection::onError(Connection *, const char *message)
{
    // closed at once from one of the callbacks that led here: the owner was told then, and detached
    if (_state->closed()) return;
    Monitor monitor(this);
    if (_handler) _handler->onError(this, message);
    // The error may leave octets queued; TcpConnected still writes those before it shuts down its
    // sending side.
    if (monitor.valid()) _state->close();
}

void TcpConnection::onReady(Connection *)
{
    if (_handler) _handler->onReady(this);
}

void TcpConnection::onClosed(Connection *)
{
    // The state is closed first because the handler may destroy the connection in onClosed.
    _state->close();
    if (_handler) _handler->onClosed(this);
}

void TcpConnection::onBlocked(Connection *, const char *reason)
{
    if (_handler) _handler->onBlocked(this, reason);
}

void TcpConnection::onUnblocked(Connection *)
{
    if (_handler) _handler->onUnblocked(this);
}

void TcpConnection::onConnected(TcpState *)
{
    if (_handler) _handler->onConnected(this);
}

bool TcpConnection::onSecuring(TcpState *, SSL *ssl)
{
    // Without a handler the answer is false, which refuses the connection.
    return _handler && _handler->onSecuring(this, ssl);
}

bool TcpConnection::onSecured(TcpState *, const SSL *ssl)
{
    return _handler && _handler->onSecured(this, ssl);
}

uint64_t TcpConnection::onReceived(TcpState *, const Buffer &buffer)
{
    // The result is the number of octets consumed; the state drops that many and keeps the rest
    // for the next read.
    return _connection.parse(buffer);
}

void TcpConnection::onIdle(TcpState *, int fd, int flags)
{
    if (_handler) _handler->monitor(this, fd, flags);
}

void TcpConnection::onError(TcpState *, const char *message, bool connected)
{
    if (!_handler) return;
    Monitor monitor(this);
    // Channels and pending operations hear of the failure before the handler does, and the result
    // decides whether the handler is told at all.
    bool reported = _connection.fail(message);
    if (!monitor.valid()) return;
    if (reported) _handler->onError(this, message);
    if (!monitor.valid()) return;
    // With no connected socket there is no loss to report, so the detachment is announced here;
    // otherwise it comes from onLost().
    if (!connected) _handler->onDetached(this);
}

void TcpConnection::onLost(TcpState *)
{
    if (!_handler) return;
    Monitor monitor(this);
    _handler->onLost(this);
    if (monitor.valid()) _handler->onDetached(this);
}

uint32_t TcpConnection::expected()
{
    return _connection.expected();
}

} // namespace AMQP
