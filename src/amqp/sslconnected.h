/*
 * Declares the connected TLS state: one SSL object, a queue of unsent octets, a buffer for
 * received ones and a note of which OpenSSL call waits to be repeated.
 */
#pragma once
#include "amqp/sslwrapper.h"
#include "amqp/tcpextstate.h"
#include "amqp/tcpinbuffer.h"
#include "amqp/tcpoutbuffer.h"

namespace AMQP
{

/// TLS records in both directions, with the repeat rules of non-blocking OpenSSL.
class SslConnected : public TcpExtState
{
public:
    enum State
    {
        state_idle = 0,
        state_sending = 1,
        state_receiving = 2,
        state_error = 3,
    };

private:
    SslWrapper _ssl;
    TcpOutBuffer _out;
    TcpInBuffer _in;
    State _state;
    // Set by close() and never cleared; from then on send() drops its data and input is drained
    // unparsed.
    bool _closed = false;
    // Set by maxframe() and passed to each parse.
    std::size_t _reallocate = 0;

    TcpState *write(const Monitor &monitor);
    TcpState *receive(const Monitor &monitor);
    TcpState *parse(const Monitor &monitor);
    TcpState *proceed();
    bool repeat(State state, int error);
    TcpState *repeat(const Monitor &monitor, State state, int error);

public:
    SslConnected(TcpExtState *state, SslWrapper &&ssl, TcpOutBuffer &&buffer);

    std::size_t queued() const override { return _out.size(); }
    TcpState *process(const Monitor &monitor, int fd, int flags) override;
    void send(const char *data, std::size_t size) override;
    void close() override;
    void maxframe(std::size_t size) override { _reallocate = size; }
};

} // namespace AMQP
