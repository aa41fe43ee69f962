/*
 * Runs an AMQP client on its own loop in the test's thread: one channel declares and consumes
 * queues, a second carries the reliable, throttled publishing. The callbacks add to the deliveries
 * while until() runs the loop. An error on the connection or the consuming channel lands in
 * _error, which ends a wait early and fails the test; an error of the reliable channel lands in
 * _failure alone, for the test to read.
 */
#include "rabbitmq/publishing/peer.h"

#include "amqp/address.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/message.h"
#include "rabbitmq/run.h"

#include <ev.h>
#include <gtest/gtest.h>

namespace PublishingTest
{

Fixtures::RabbitMQ &node()
{
    auto &shared = Fixtures::RabbitMQ::instance();
    EXPECT_EQ(shared.error, "");
    return shared;
}

Peer::Peer(size_t throttle) : LibEvHandler(own.loop())
{
    _connection = std::make_unique<AMQP::TcpConnection>(this, AMQP::Address(node().url(false)));
    _consuming = std::make_unique<AMQP::TcpChannel>(_connection.get());
    _consuming->onError([this](const char *message) { _error = message; });
    _publishing = std::make_unique<AMQP::TcpChannel>(_connection.get());
    _reliable = std::make_unique<AMQP::Reliable<AMQP::Throttle>>(*_publishing, throttle);
    _reliable->onError([this](const char *message) { _failure = message; });
}

Peer::~Peer()
{
    // Taken down in reverse order of construction, as the wrapper refers to its channel and the
    // channels to the connection. The connection itself stays until onDetached() was seen or five
    // seconds passed.
    _reliable.reset();
    _publishing.reset();
    _consuming.reset();
    if (_connection->close()) until([this] { return _detached; }, 5.0);
    _connection.reset();
}

void Peer::onError(AMQP::TcpConnection *, const char *message)
{
    _error = message;
}

void Peer::onDetached(AMQP::TcpConnection *connection)
{
    LibEvHandler::onDetached(connection);
    _detached = true;
}

void Peer::queue(const std::string &name, const AMQP::Table &arguments)
{
    _consuming->declareQueue(name, 0, arguments).onError([](const char *message) { ADD_FAILURE() << message; });
    consume(name);
}

void Peer::consume(const std::string &name)
{
    // Shared with the success callback, which may still fire after a wait that timed out has left
    // this function.
    auto ready = std::make_shared<bool>(false);
    _consuming->purgeQueue(name);
    _consuming->consume(name, "", AMQP::noack)
        .onMessage(
            [this, name](const AMQP::Message &message, uint64_t, bool) {
                deliveries.push_back(
                    {name, message.routingkey(), std::string(message.body(), message.bodySize()), message});
            })
        .onSuccess([ready](const std::string &) { *ready = true; });
    ASSERT_TRUE(until([&] { return *ready; }, 30.0));
}

bool Peer::until(const std::function<bool()> &condition, double seconds)
{
    RabbitMQTest::runUntil(
        own.loop(), [&] { return condition() || !_error.empty(); }, seconds);
    EXPECT_EQ(_error, "");
    // Evaluated again, since the run also ends on an error or at the time limit.
    return condition();
}

std::vector<Delivery> Peer::of(const std::string &queue) const
{
    std::vector<Delivery> result;
    for (const auto &delivery : deliveries)
        if (delivery.queue == queue) result.push_back(delivery);
    return result;
}

} // namespace PublishingTest
