#pragma once
#include "amqp/tcpstate.h"
#include <cstddef>

namespace AMQP
{

class TcpInBuffer;

/// A state that owns a socket; its destruction stops watching, closes and reports the loss.
class TcpExtState : public TcpState
{
protected:
    int _socket = -1;

    void cleanup();
    /// Hands `buffer` to the connection and keeps what it left, resized to a pending `reallocate`;
    /// false when the parse destroyed the connection or this state. The buffer is out of the state
    /// meanwhile, because the state may go during the parse.
    bool parse(const Monitor &monitor, TcpInBuffer &buffer, std::size_t &reallocate);

public:
    explicit TcpExtState(TcpParent *parent) : TcpState(parent) {}
    /// Takes over the previous state's socket.
    explicit TcpExtState(TcpExtState *state) : TcpState(state), _socket(state->_socket) { state->_socket = -1; }
    ~TcpExtState() override { cleanup(); }

    int fileno() const override { return _socket; }
};

} // namespace AMQP
