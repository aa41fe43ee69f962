#pragma once
// Server sessions that publish through a publisher set on the private broker (tests/fixtures/rabbitmq).
#include "config/rabbit.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/publishing/peer.h"
#include "rabbitmq/publishing/threads.h"
#include "rabbitmq/watchers.h"
#include "smtp/receiversession.h"
#include "smtp/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ReceiverTest
{

/// A session pool whose server publishes through a publisher set on the private broker.
class Broker
{
public:
    explicit Broker(std::vector<std::string> options, const std::string &ip = address, uint16_t listen = port,
                    std::shared_ptr<Database::Snapshot> settings = nullptr)
        : session(withBroker(std::move(options)), ip, listen, std::move(settings))
    {
        RabbitMQ::Check check(session.config->rabbit().addresses(), true);
        EXPECT_TRUE(check.run(
            RabbitMQ::Initialize(session.config->rabbit(), session.config->delayed(), session.config->temporary())));
        publishers =
            std::make_unique<RabbitMQ::Publishers>(&hub, relay, nullptr, nullptr, nullptr, *session.config, nullptr);
        session.pool->server().publishers(publishers.get());
    }
    ~Broker()
    {
        // sessions go first: none may publish into a set that is gone
        session.pool->stop();
        session.pool.reset();
        publishers.reset();
    }

    /// The broker's address, all of loopback admitted, a 1-s idle limit and, unless given, the inbox "receiver-inbox".
    static std::vector<std::string> withBroker(std::vector<std::string> options)
    {
        const bool inbox =
            std::any_of(options.begin(), options.end(),
                        [](const std::string &option) { return option.starts_with("--rabbitmq-inbox="); });
        options.insert(options.begin(), {"--rabbitmq-address=" + PublishingTest::node().url(false),
                                         "--smtp-range=127.0.0.0/8", "--smtp-timeout=1"});
        if (!inbox) options.emplace_back("--rabbitmq-inbox=receiver-inbox");
        return options;
    }

    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay{&main};
    PublishingTest::Hub hub;
    Session session;
    std::unique_ptr<RabbitMQ::Publishers> publishers;
};

} // namespace ReceiverTest
