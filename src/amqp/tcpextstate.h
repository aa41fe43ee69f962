#pragma once
#include "amqp/tcpstate.h"

namespace AMQP
{

/// A state that owns a socket; its destruction stops watching, closes and reports the loss.
class TcpExtState : public TcpState
{
protected:
    int _socket = -1;

    void cleanup();

public:
    explicit TcpExtState(TcpParent *parent) : TcpState(parent) {}
    /// Takes over the previous state's socket.
    explicit TcpExtState(TcpExtState *state) : TcpState(state), _socket(state->_socket) { state->_socket = -1; }
    ~TcpExtState() override { cleanup(); }

    int fileno() const override { return _socket; }
};

} // namespace AMQP
