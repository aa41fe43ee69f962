#pragma once
#include "rabbitmq/verifier.h"

namespace RabbitMQ
{

/**
 * The connection handler of a one-shot broker client (the cluster's notify
 * tool): the verifier, remembering only whether the connection or a channel
 * failed. The error text itself is neither kept nor shown. On the owner's loop.
 */
class ErrorHandler : public Verifier
{
public:
    ErrorHandler(Norvander::Event::Loop *loop, const AMQP::Address *address, bool verify)
        : Verifier(loop, address, verify)
    {
    }

    void onError(AMQP::TcpConnection *connection, const char *message) override
    {
        (void)connection;
        (*this)(message);
    }
    /// As a channel's error callback.
    void operator()(const char *message)
    {
        (void)message;
        _ok = false;
    }

    /// Nothing failed so far.
    bool ok() const { return _ok; }

private:
    bool _ok = true;
};

} // namespace RabbitMQ
