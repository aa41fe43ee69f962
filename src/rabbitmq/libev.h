#pragma once
#include "rabbitmq/verifier.h"

namespace RabbitMQ
{

/**
 * The connection handler of an object that owns one broker connection (the
 * consumer and publisher threads): the verifier, passing the connection's life
 * on to its owner. On the owner's loop only.
 */
class LibEv : public Verifier
{
public:
    /// What the owner of the connection hears; on the loop's thread.
    class Handler
    {
    public:
        virtual void onReady(AMQP::TcpConnection *connection) { (void)connection; }
        /// The connection failed (a refused certificate too); onDetached follows.
        virtual void onError(AMQP::TcpConnection *connection, const char *message) = 0;
        virtual void onClosed(AMQP::TcpConnection *connection) { (void)connection; }
        /// The last call for the connection, also after a failure: the owner may delete it here.
        virtual void onDetached(AMQP::TcpConnection *connection) { (void)connection; }

    protected:
        ~Handler() = default;
    };

    /// The owner is not owned, and must outlive the handler.
    LibEv(Norvander::Event::Loop *loop, const AMQP::Address *address, bool verify, Handler *handler)
        : Verifier(loop, address, verify), _handler(handler)
    {
    }

    void onReady(AMQP::TcpConnection *connection) override { _handler->onReady(connection); }
    void onError(AMQP::TcpConnection *connection, const char *message) override
    {
        _handler->onError(connection, message);
    }
    void onClosed(AMQP::TcpConnection *connection) override { _handler->onClosed(connection); }
    void onDetached(AMQP::TcpConnection *connection) override
    {
        // the watchers go first: the owner may delete the connection in its call
        Verifier::onDetached(connection);
        _handler->onDetached(connection);
    }

private:
    Handler *_handler;
};

} // namespace RabbitMQ
