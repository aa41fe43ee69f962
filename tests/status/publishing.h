#pragma once
// A hub of the delivery-state tests that parks on the private broker: started, consuming and with publishers, so
// that parking places make their temporary queues.
#include "config/file.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/publishers.h"

#include <memory>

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

} // namespace Tests
