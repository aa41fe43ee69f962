#pragma once
#include "amqp/reliable.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/throttle.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/libev.h"

#include <mutex>
#include <string>

namespace Config
{
class Email;
class Rabbit;
} // namespace Config

namespace RabbitMQ
{

class Parent;

/**
 * What every consumer and publisher thread shares: its own loop, its connection
 * to the broker that passed the start-up check, a channel with publisher
 * confirms and at most "rabbitmq-throttle" publications unconfirmed, and a
 * wake-up through which other threads reach it.
 *
 * Built and destroyed on the main loop (the derived class joins its thread
 * first); everything in between runs on the thread that the derived class starts
 * and that calls `run()`. There is no reconnection: the first failure of the
 * connection or the channel is reported to the hub, and the thread's work ends.
 * Other threads hand work over through the derived class's lists under `_mutex`,
 * and wake the thread with `_wakeup` while holding it.
 */
class Base : public LibEv::Handler, protected Norvander::Event::SyncHandler
{
public:
    /// Starts connecting at once (the transport resolves on a thread of its own).
    Base(Parent *hub, const Config::Rabbit &rabbit, const Config::Email &email);
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;
    virtual ~Base();

    /// The thread's body: runs the loop until no watcher is left in it.
    void run();

    /// The connection failed: the loop may end, and the hub hears of it (once, whatever else fails with it).
    void onError(AMQP::TcpConnection *connection, const char *message) override;

    /// The thread's own end of the connection, "address:port" (IPv6 without brackets); empty without a socket.
    std::string address() const;

protected:
    /// The derived class's work; empty here.
    void onSynchronize() override {}

    Parent *_hub;
    Norvander::Event::ThreadLoop _loop;
    LibEv _handler;
    const Config::Rabbit *_rabbit;
    const Config::Email *_email;
    AMQP::TcpConnection _connection;
    AMQP::TcpChannel _channel;
    AMQP::Reliable<AMQP::Throttle> _reliable;
    /// Started and stopped under `_mutex` only, so that no sender meets it half stopped.
    Norvander::Event::SyncWatcher _wakeup;
    std::mutex _mutex;

private:
    /// A failure was reported already: a channel error and the connection's own end come as one.
    bool _failed = false;
};

} // namespace RabbitMQ
