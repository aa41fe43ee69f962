/*
 * Carries the octets of an unencrypted connection: send() queues them until the loop finds the
 * socket writable, and process() writes, reads and parses.
 */
#pragma once
#include "amqp/tcpextstate.h"
#include "amqp/tcpinbuffer.h"
#include "amqp/tcpoutbuffer.h"

namespace AMQP
{

/// Plain TCP: data goes straight to the socket while nothing is queued.
class TcpConnected : public TcpExtState
{
    TcpOutBuffer _out;
    TcpInBuffer _in;
    // New size for _in, 0 when none is pending; it waits because _in is moved out during a parse.
    std::size_t _reallocate = 0;
    // Once set, send() drops its data and received octets are discarded unparsed.
    bool _closed = false;

    bool reportError(ssize_t result);
    TcpState *finalState(const Monitor &monitor);

public:
    TcpConnected(TcpExtState *state, TcpOutBuffer &&buffer);

    std::size_t queued() const override { return _out.size(); }
    TcpState *process(const Monitor &monitor, int fd, int flags) override;
    void send(const char *data, std::size_t size) override;
    void close() override;
    void maxframe(std::size_t size) override { _reallocate = size; }
};

} // namespace AMQP
