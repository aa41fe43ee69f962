#pragma once
#include "amqp/libevhandler.h"
#include "amqp/tcpconnection.h"
#include "foundation/event/loop.h"

namespace Config
{
class Rabbit;
}

namespace Database
{

/**
 * The broker connection of one settings load, on a private loop of its own:
 * groups queue channel work on it while they are read, and nothing is sent until
 * the loader calls run() at the end of the load. Lives on the thread of that load.
 */
class Rabbit
{
public:
    /// Starts connecting to the address the broker settings select.
    explicit Rabbit(const Config::Rabbit &settings);
    Rabbit(const Rabbit &) = delete;
    Rabbit &operator=(const Rabbit &) = delete;
    virtual ~Rabbit() = default;

    const Config::Rabbit &settings() const { return _settings; }
    AMQP::TcpConnection &connection() { return _connection; }

    /// Closes the connection once the queued work is done, and runs the loop until
    /// nothing is left on it, whatever the broker answered.
    void run();

private:
    /// Verifies the certificate of a TLS broker against the system's trust store, unless "rabbitmq-verify" is off.
    class Handler : public AMQP::LibEvHandler
    {
    public:
        Handler(struct ev_loop *loop, bool verify) : AMQP::LibEvHandler(loop), _verify(verify) {}
        bool onSecured(AMQP::TcpConnection *connection, const SSL *ssl) override;

    private:
        bool _verify;
    };

    const Config::Rabbit &_settings;
    Norvander::Event::ThreadLoop _loop;
    Handler _handler;
    AMQP::TcpConnection _connection;
};

} // namespace Database
