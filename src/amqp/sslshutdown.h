#pragma once
#include "amqp/sslwrapper.h"
#include "amqp/tcpextstate.h"

namespace AMQP
{

/// The close_notify exchange; reports no error of its own.
class SslShutdown : public TcpExtState
{
    SslWrapper _ssl;

public:
    SslShutdown(TcpExtState *state, SslWrapper &&ssl);

    TcpState *process(const Monitor &monitor, int fd, int flags) override;
    virtual TcpState *proceed(const Monitor &monitor);
};

} // namespace AMQP
