// Broker addresses as the log shows them.
#include "amqp/address.h"
#include "rabbitmq/verifier.h"

#include <gtest/gtest.h>

namespace
{

TEST(Printable, LeavesOutThePasswordAndTheSchemesOwnPort)
{
    struct Case
    {
        const char *address;
        const char *shown;
    } cases[] = {
        {"amqps://user:secret@broker.example:5671/", "amqps://user@broker.example/"},
        {"amqps://user:secret@broker.example/", "amqps://user@broker.example/"},
        // the address's own text drops 5672 whatever the scheme; on amqps it is not the default
        {"amqps://user:secret@broker.example:5672/", "amqps://user@broker.example:5672/"},
        {"amqp://user:secret@broker.example:5672/", "amqp://user@broker.example/"},
        {"amqp://user:secret@broker.example:5671/", "amqp://user@broker.example:5671/"},
        {"amqp://user:secret@broker.example:15672/mail?heartbeat=10&channel_max=5",
         "amqp://user@broker.example:15672/mail?channel_max=5&heartbeat=10"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(RabbitMQ::printable(AMQP::Address(row.address)), row.shown) << row.address;
}

} // namespace
