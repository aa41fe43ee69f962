#include "rabbitmq/check.h"
#include "amqp/addresses/addresses.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "foundation/logging/log.h"
#include "global/log.h"

#include <ev.h>

#include <stdexcept>

namespace RabbitMQ
{

Check::Check(const Addresses &addresses, bool verify)
    : _addresses(&addresses), _handler(&_loop, addresses.empty() ? nullptr : &addresses[0], verify, this)
{
    if (!addresses.empty())
    {
        connect();
        ev_run(_loop.loop(), 0);
    }
    // the loop ends without a ready connection only when every address has failed
    if (_ready && _connection) return;
    _closing = true;
    if (_connection) _connection->close(true);
    throw std::runtime_error("No AMQP server is accessible");
}

Check::~Check()
{
    if (!_connection) return;
    _closing = true;
    if (!_connection->close()) _connection->close(true);
    if (_connection) ev_run(_loop.loop(), 0);
    // gone quiet without reaching its end: drop it while the handler still knows it
    if (_connection) _connection->close(true);
}

void Check::connect()
{
    _handler.address(&(*_addresses)[_index]);
    _connection = std::make_unique<AMQP::TcpConnection>(&_handler, (*_addresses)[_index]);
}

void Check::onReady(AMQP::TcpConnection *)
{
    _ready = true;
    ev_break(_loop.loop(), EVBREAK_ALL);
}

void Check::onError(AMQP::TcpConnection *, const char *message)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "Connection error for " << printable((*_addresses)[_index]) << ": " << message;
}

void Check::onDetached(AMQP::TcpConnection *)
{
    // the connection may be deleted in its own last callback
    _connection.reset();
    if (_closing || _ready) return;
    if (++_index < _addresses->size()) connect();
}

bool Check::run(const std::function<bool(AMQP::TcpChannel &)> &function)
{
    if (!_connection) return false;
    std::unique_ptr<AMQP::TcpChannel> channel;
    try
    {
        channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    }
    catch (const std::runtime_error &error)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
            << "channel error during check: " << error.what();
        return false;
    }

    // shared with the callbacks, which the library may keep beyond this call
    struct State
    {
        struct ev_loop *loop;
        bool result = true;
        bool settled = false;
        void stop()
        {
            settled = true;
            ev_break(loop, EVBREAK_ALL);
        }
    };
    auto state = std::make_shared<State>(State{_loop.loop()});
    channel->onError(
        [state](const char *message)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
                << "channel error during check: " << message;
            state->result = false;
            // a failed channel answers nothing more, its close included
            state->stop();
        });
    if (!function(*channel)) state->result = false;

    // the broker answers one channel's requests in order: once the close is answered, so is the rest;
    // a channel that has already failed is answered by nobody, its close included
    bool open = channel->usable();
    auto &closed = channel->close();
    if (open && closed && !state->settled)
    {
        closed.onSuccess([state] { state->stop(); }).onError([state](const char *) { state->stop(); });
        if (!state->settled) ev_run(_loop.loop(), 0);
    }
    return state->result;
}

bool Check::aside(const std::vector<std::function<void(AMQP::TcpChannel &)>> &functions)
{
    if (!_connection) return false;
    // each channel's end counts once, whichever of its close and its failure comes first
    struct State
    {
        struct ev_loop *loop;
        size_t open = 0;
        void settled(bool &done)
        {
            if (done) return;
            done = true;
            if (--open == 0) ev_break(loop, EVBREAK_ALL);
        }
    };
    auto state = std::make_shared<State>(State{_loop.loop()});
    std::vector<std::unique_ptr<AMQP::TcpChannel>> channels;
    for (const auto &function : functions)
    {
        std::unique_ptr<AMQP::TcpChannel> channel;
        try
        {
            channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
        }
        catch (const std::runtime_error &)
        {
            // the connection is gone: nothing more is answered
            break;
        }
        auto done = std::make_shared<bool>(false);
        ++state->open;
        channel->onError([state, done](const char *) { state->settled(*done); });
        function(*channel);
        if (!channel->usable())
        {
            state->settled(*done);
            channels.push_back(std::move(channel));
            continue;
        }
        auto &closed = channel->close();
        if (!closed)
            state->settled(*done);
        else
            closed.onSuccess([state, done] { state->settled(*done); })
                .onError([state, done](const char *) { state->settled(*done); });
        channels.push_back(std::move(channel));
    }
    if (state->open > 0) ev_run(_loop.loop(), 0);
    return _connection != nullptr;
}

} // namespace RabbitMQ
