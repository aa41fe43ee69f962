#pragma once
// What the cluster tests share: a loop whose clock the test sets, the sending MTAs of a small delivery state,
// an application that records what its links tell it, a plain broker client that watches an exchange or a
// queue, and links built over a private broker.
#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/libevhandler.h"
#include "amqp/message.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "cluster/connection.h"
#include "config/localips.h"
#include "fixtures/rabbitmq.h"
#include "fixtures/rununtil.h"
#include "foundation/json/value.h"
#include "rabbitmq/hub.h"
#include "status/clock.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ClusterTest
{

using Norvander::JSON::Value;

/// Heartbeats slow enough that a loop held up by building an instance loses no connection.
inline Fixtures::RabbitMQOptions patient()
{
    Fixtures::RabbitMQOptions options;
    options.heartbeat = 30;
    return options;
}

/// Starts the binary's cluster broker on first use and stops it when the tests end.
class Broker : public testing::Environment
{
public:
    void TearDown() override
    {
        delete node;
        node = nullptr;
    }
    Fixtures::RabbitMQ *node = nullptr;
};

inline Broker *registeredBroker = static_cast<Broker *>(testing::AddGlobalTestEnvironment(new Broker));

/// The cluster broker of the binary; a test fails when it did not start.
inline Fixtures::RabbitMQ &broker()
{
    if (registeredBroker->node == nullptr) registeredBroker->node = new Fixtures::RabbitMQ(patient());
    EXPECT_EQ(registeredBroker->node->error, "");
    return *registeredBroker->node;
}

/// Short periods that keep the link's ticks quick; a test moves the clock for the long ones.
inline Cluster::Periods quick()
{
    Cluster::Periods periods;
    periods.announce = 0.05;
    periods.retry = 0.05;
    periods.check = 0.05;
    return periods;
}

/// A delivery state whose MTAs the node messages announce.
class Mtas
{
public:
    /// `named`: the addresses that `set` may name, each configured as "mta.test", so that an MTA is there at once,
    /// without a reverse lookup still running when the test ends.
    explicit Mtas(Norvander::Event::Loop *loop, const std::vector<const char *> &named = {})
        : _hub(loop, &_application, nullptr, *_settings.config),
          _root(loop, &_hub, nullptr, *_settings.config, snapshot(named), nullptr, nullptr), _loop(loop)
    {
    }
    ~Mtas()
    {
        // the reverse lookups of the machine's own addresses end (the test name server is silent) before the
        // resolver goes, which would leave their jobs behind
        Fixtures::runUntil(
            _loop->loop(), [this] { return _root.dns()->active() == 0; }, 5.0);
    }

    void set(const std::vector<const char *> &addresses)
    {
        LocalIps ips(LocalIps(), true);
        ips.clear();
        for (const char *address : addresses)
            ips.insert(Norvander::Dns::IpAddress(address));
        _root.mtas().refresh(ips);
    }

    const Status::Mtas &operator*() { return _root.mtas(); }

private:
    std::shared_ptr<Database::Snapshot> snapshot(const std::vector<const char *> &named)
    {
        for (const char *address : named)
            _settings.name(address, "mta.test");
        return _settings.snapshot();
    }

    Tests::Settings _settings;
    RabbitMQTest::Application _application;
    RabbitMQTest::Hub _hub;
    Status::Root _root;
    Norvander::Event::Loop *_loop;
};

/// The application of a link.
class Application : public Cluster::Handler
{
public:
    void onReload(Cluster::Connection *, Database::UpdateFlag flags) override { reloads.push_back(flags.mask()); }
    void onError(Cluster::Connection *, const char *message) override { errors.emplace_back(message); }
    void onClosed(Cluster::Connection *) override { ++closed; }

    std::vector<uint32_t> reloads;
    std::vector<std::string> errors;
    int closed = 0;
};

struct Received
{
    std::string body;
    /// Whether the message carried any property at all.
    bool properties;
};

/// A plain broker client on the test's loop.
class Client : public AMQP::LibEvHandler
{
public:
    Client(Norvander::Event::Loop *loop, const std::string &url) : LibEvHandler(loop->loop()), _loop(loop)
    {
        _connection = std::make_unique<AMQP::TcpConnection>(this, AMQP::Address(url));
        _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
        _channel->onError([this](const char *message) { error = message; });
    }
    ~Client() override
    {
        _channel.reset();
        if (_connection->close())
            Fixtures::runUntil(
                _loop->loop(), [this] { return _closed; }, 10);
        _connection.reset();
    }

    /// A queue of the broker's naming bound to the fanout exchange, consumed; waits until it is bound.
    void watch(const std::string &exchange)
    {
        bool bound = false;
        _channel->declareExchange(exchange, AMQP::fanout);
        _channel->declareQueue("", AMQP::exclusive)
            .onSuccess(
                [this, exchange, &bound](const std::string &name, uint32_t, uint32_t)
                {
                    _channel->bindQueue(exchange, name, "").onSuccess([&bound] { bound = true; });
                    consume(name);
                });
        ASSERT_TRUE(Fixtures::runUntil(_loop->loop(), [&] { return bound || !error.empty(); })) << "not bound";
        ASSERT_EQ(error, "");
    }

    /// A named queue, declared and consumed.
    void queue(const std::string &name)
    {
        bool declared = false;
        _channel->declareQueue(name, 0).onSuccess([&declared](const std::string &, uint32_t, uint32_t)
                                                  { declared = true; });
        consume(name);
        ASSERT_TRUE(Fixtures::runUntil(_loop->loop(), [&] { return declared || !error.empty(); }));
        ASSERT_EQ(error, "");
    }

    void publish(const std::string &exchange, const std::string &body)
    {
        EXPECT_TRUE(_channel->publish(exchange, "", body.data(), body.size())) << error;
    }

    /// The next message, waiting at most `seconds`.
    std::optional<Received> next(double seconds = 10)
    {
        Fixtures::runUntil(
            _loop->loop(), [this] { return !_received.empty(); }, seconds);
        EXPECT_EQ(error, "");
        if (_received.empty()) return std::nullopt;
        Received first = _received.front();
        _received.erase(_received.begin());
        return first;
    }

    /// The next body that is a JSON object whose "id" is `id`, skipping others.
    std::optional<Value> from(const std::string &id, double seconds = 10)
    {
        double deadline = ev_time() + seconds;
        while (auto message = next(deadline - ev_time()))
        {
            Value json = Norvander::JSON::parse(message->body.c_str());
            if (json.type() == fjson_type_object && json["id"].str() == id) return json;
        }
        return std::nullopt;
    }

    /// What arrived within `seconds`.
    std::vector<Received> drain(double seconds)
    {
        Fixtures::runUntil(
            _loop->loop(), [] { return false; }, seconds);
        std::vector<Received> all;
        all.swap(_received);
        return all;
    }

    std::string error;

private:
    void onError(AMQP::TcpConnection *, const char *message) override { error = message; }
    void onClosed(AMQP::TcpConnection *) override { _closed = true; }

    void consume(const std::string &name)
    {
        _channel->consume(name, "", AMQP::noack)
            .onMessage(
                [this](const AMQP::Message &message, uint64_t, bool)
                {
                    bool properties = message.hasContentType() || message.hasContentEncoding() ||
                                      message.hasHeaders() || message.hasDeliveryMode() || message.hasPriority() ||
                                      message.hasMessageID() || message.hasTimestamp();
                    _received.push_back({std::string(message.body(), message.bodySize()), properties});
                });
    }

    Norvander::Event::Loop *_loop;
    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::vector<Received> _received;
    bool _closed = false;
};

/// One instance: its configuration, its MTAs, its application and its link.
class Instance
{
public:
    Instance(Norvander::Event::Loop *loop, const std::vector<std::string> &arguments,
             const Cluster::Periods &periods = quick())
        : config(build(arguments)), mtas(loop, {"192.0.2.1"})
    {
        link = std::make_unique<Cluster::Connection>(loop, &application, *mtas, *config, periods);
    }
    ~Instance() { link.reset(); }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    Mtas mtas;
    Application application;
    std::unique_ptr<Cluster::Connection> link;
};

/// The peer record of an id, or null.
inline const Cluster::Node *peer(const Cluster::Connection &link, const std::string &id)
{
    const Cluster::Node *found = nullptr;
    link.nodes(
        [&](const Cluster::Node &node)
        {
            if (node.id() == id) found = &node;
        });
    return found;
}

inline std::vector<std::string> peers(const Cluster::Connection &link)
{
    std::vector<std::string> ids;
    link.nodes([&](const Cluster::Node &node) { ids.push_back(node.id()); });
    return ids;
}

} // namespace ClusterTest
