#pragma once
// A hub of the delivery-state tests that parks on the private broker: started, consuming and with publishers, so
// that parking places make their temporary queues.
#include "config/file.h"
#include "foundation/json/value.h"
#include "rabbitmq/check.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/topology/broker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Tests
{

/// The hub's publishers; they must go before the hub.
inline std::unique_ptr<RabbitMQ::Publishers> publishing(RabbitMQTest::Hub &hub, const Config::File &config)
{
    hub.started();
    hub.resume();
    auto publishers =
        std::make_unique<RabbitMQ::Publishers>(&hub, hub.relay(), nullptr, nullptr, nullptr, config, nullptr);
    hub.publishers(publishers.get());
    return publishers;
}

/// The broker's exchanges and queues for the configuration, with an empty outbox.
inline void freshBroker(const Config::File &config)
{
    {
        RabbitMQ::Check check(config.rabbit().addresses(), true);
        ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
    }
    ASSERT_EQ(RabbitMQTest::node().ctl("purge_queue outbox"), 0);
}

/// The "n" of the first `count` records in the outbox, sorted; fewer when no more come within 20 seconds.
inline std::vector<int> returned(size_t count)
{
    RabbitMQTest::Client outbox(RabbitMQTest::node().url(false));
    outbox.consume("outbox");
    std::vector<int> result;
    while (result.size() < count)
    {
        auto body = outbox.next(20);
        if (!body) break;
        result.push_back(static_cast<int>(Norvander::JSON::parse(body->c_str())["n"].numeric()));
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace Tests
