#pragma once
/*
 * The start-up check of a broker address list: on a private loop that runs on
 * the calling thread, it connects to the first address of the list that
 * answers, trying them in order, and then runs functions (the topology
 * declarations of RabbitMQ::Initialize) on a channel of that connection,
 * waiting until the broker has answered all of them. The index of the address
 * that worked is what the program entry stores in the configuration, so that
 * every later broker connection goes to the same broker.
 *
 * The loop runs only inside the constructor, `run` and the destructor: nothing
 * is processed in between, heartbeats included. Single-threaded: one thread
 * builds, uses and destroys a check.
 */
#include "foundation/event/loop.h"
#include "rabbitmq/libev.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace AMQP
{
class TcpChannel;
class TcpConnection;
} // namespace AMQP

namespace RabbitMQ
{

class Addresses;

class Check : public LibEv::Handler
{
public:
    /**
     * Connects; every address that cannot be reached, refuses the login or presents
     * a certificate that is refused (verify) is a warning "Connection error for
     * <address>: <reason>" and the next one is tried. Throws std::runtime_error "No
     * AMQP server is accessible" when none works. The list must outlive the check.
     */
    Check(const Addresses &addresses, bool verify);
    Check(const Check &) = delete;
    Check &operator=(const Check &) = delete;
    /// Closes the connection and waits until it is gone.
    virtual ~Check();

    /**
     * Runs the function on a new channel and waits until the broker has answered
     * whatever it sent. False without a connection, when the function returns
     * false, or when the channel failed ("channel error during check: ..." at the
     * critical priority).
     */
    bool run(const std::function<bool(AMQP::TcpChannel &)> &function);
    /**
     * Runs each function on a channel of its own, all of them at once, and waits until every channel has had its
     * answers. A refusal closes only the channel of the request, and is the requests' own callbacks' to tell: none
     * is logged here. False without a connection.
     */
    bool aside(const std::vector<std::function<void(AMQP::TcpChannel &)>> &functions);

    /// The position in the list of the address in use.
    size_t index() const { return _index; }

private:
    void onReady(AMQP::TcpConnection *connection) override;
    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onDetached(AMQP::TcpConnection *connection) override;

    /// Opens a connection to the address at the index.
    void connect();

    const Addresses *_addresses;
    Norvander::Event::ThreadLoop _loop;
    LibEv _handler;
    bool _closing = false;
    /// Set once a broker answered: a connection lost later is not a reason to move on in the list.
    bool _ready = false;
    size_t _index = 0;
    std::unique_ptr<AMQP::TcpConnection> _connection;
};

} // namespace RabbitMQ
