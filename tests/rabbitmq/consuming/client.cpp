#include "rabbitmq/consuming/client.h"

#include "amqp/address.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/envelope.h"
#include "amqp/flags.h"
#include "fixtures/rununtil.h"

#include <ev.h>
#include <gtest/gtest.h>

namespace ConsumingTest
{

Fixtures::RabbitMQ &node()
{
    auto &shared = Fixtures::RabbitMQ::instance();
    EXPECT_EQ(shared.error, "");
    return shared;
}

Client::Client() : LibEvHandler(own.loop())
{
    _connection = std::make_unique<AMQP::TcpConnection>(this, AMQP::Address(node().url(false)));
    _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    _channel->onError([this](const char *message) { _error = message; });
    _reliable = std::make_unique<AMQP::Reliable<>>(*_channel);
}

Client::~Client()
{
    _reliable.reset();
    _channel.reset();
    if (_connection->close()) until([this] { return _detached; }, 5.0);
    _connection.reset();
    EXPECT_EQ(_error, "");
}

void Client::onError(AMQP::TcpConnection *, const char *message)
{
    _error = message;
}

void Client::onDetached(AMQP::TcpConnection *connection)
{
    LibEvHandler::onDetached(connection);
    _detached = true;
}

bool Client::until(const std::function<bool()> &condition, double seconds)
{
    return Fixtures::runUntil(own.loop(), condition, seconds);
}

void Client::publish(const std::string &queue, const std::string &body, const AMQP::MetaData &meta)
{
    AMQP::Envelope envelope(body);
    static_cast<AMQP::MetaData &>(envelope) = meta;
    bool confirmed = false;
    _reliable->publish("", queue, envelope, 0).onAck([&confirmed] { confirmed = true; });
    ASSERT_TRUE(until([&] { return confirmed; }));
}

void Client::declare(const std::string &queue, bool quorum)
{
    bool declared = false;
    AMQP::Table arguments;
    if (quorum) arguments.set("x-queue-type", "quorum");
    _channel->declareQueue(queue, quorum ? AMQP::durable : 0, arguments).onSuccess([&declared] { declared = true; });
    ASSERT_TRUE(until([&] { return declared; }));
}

std::pair<uint32_t, uint32_t> Client::counts(const std::string &queue)
{
    std::pair<uint32_t, uint32_t> result{0, 0};
    bool answered = false;
    _channel->declareQueue(queue, AMQP::passive, AMQP::Table())
        .onSuccess(
            [&](const std::string &, uint32_t messages, uint32_t consumers)
            {
                result = {messages, consumers};
                answered = true;
            });
    EXPECT_TRUE(until([&] { return answered; }));
    return result;
}

void Client::consume(const std::string &queue)
{
    auto delivery = std::make_shared<Delivery>();
    bool started = false;
    _channel->consume(queue, "", AMQP::noack, AMQP::Table())
        .onSuccess([&started](const std::string &) { started = true; })
        .onBegin([delivery](const std::string &, const std::string &) { *delivery = Delivery(); })
        .onHeaders([delivery](const AMQP::MetaData &meta) { delivery->meta = meta; })
        .onData([delivery](const char *data, size_t size) { delivery->body.append(data, size); })
        .onComplete([this, delivery](uint64_t, bool) { deliveries.push_back(*delivery); });
    ASSERT_TRUE(until([&] { return started; }));
}

} // namespace ConsumingTest
