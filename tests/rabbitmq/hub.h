#pragma once
// The hub on a loop of the test's thread, with a recording application and messages of the message tests.
#include "../email/message.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/run.h"

#include "foundation/event/loop.h"

#include <memory>
#include <string>
#include <vector>

namespace RabbitMQTest
{

/// The hub without broker threads, with the count of running consumers under the test's control.
class Hub : public RabbitMQ::Connection
{
public:
    Hub(Norvander::Event::Loop *loop, RabbitMQ::ExtendedHandler *handler, Threads::Pool *pool,
        const Config::File &config)
        : Connection(Bare{}, loop, handler, pool, config)
    {
    }
    using Connection::started;
};

/// The application: what the hub passes on, and its failures and end.
class Application : public RabbitMQ::ExtendedHandler
{
public:
    void onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &message) override
    {
        received.push_back(message);
    }
    void onError(RabbitMQ::Connection *, const char *message) override { errors.emplace_back(message); }
    void onClosed(RabbitMQ::Connection *) override { ++closed; }

    std::vector<std::shared_ptr<Email::Message>> received;
    std::vector<std::string> errors;
    int closed = 0;
};

/// Another receiver, such as a delivery-state queue taking back parked messages.
class Receiver : public RabbitMQ::Handler
{
public:
    void onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &message) override
    {
        received.push_back(message);
    }
    std::vector<std::shared_ptr<Email::Message>> received;
};

} // namespace RabbitMQTest
