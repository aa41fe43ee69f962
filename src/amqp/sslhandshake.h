#pragma once
#include "amqp/sslcontext.h"
#include "amqp/sslwrapper.h"
#include "amqp/tcpextstate.h"
#include "amqp/tcpoutbuffer.h"
#include <string>

namespace AMQP
{

/// The client side of the TLS handshake, with SNI and the expected broker name set; frames wait meanwhile.
class SslHandshake : public TcpExtState
{
    SslContext _context;
    SslWrapper _ssl;
    TcpOutBuffer _out;

    TcpState *nextstate(const Monitor &monitor);

public:
    /// Throws std::runtime_error with the set-up error; the socket taken over is then closed.
    SslHandshake(TcpExtState *state, const std::string &hostname, TcpOutBuffer &&buffer);

    std::size_t queued() const override { return _out.size(); }
    TcpState *process(const Monitor &monitor, int fd, int flags) override;
    void send(const char *data, std::size_t size) override { _out.add(data, size); }
};

} // namespace AMQP
