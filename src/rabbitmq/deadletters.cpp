/*
 * Fills the caller's table in two steps: entries shared by both kinds of queue, then those that
 * depend on the type, where quorum silently overrides `lazy`.
 */
#include "rabbitmq/deadletters.h"

#include "amqp/stringfield.h"
#include "amqp/table.h"
#include "config/rabbit.h"

namespace RabbitMQ
{

bool quorum(const std::string &type)
{
    // Exact and case-sensitive: "Quorum" or an empty type takes the non-quorum path.
    return type == "quorum";
}

void deadLetters(AMQP::Table &arguments, const std::string &type, const Config::Rabbit &rabbit, bool lazy)
{
    arguments.set("x-dead-letter-exchange", AMQP::LongString(rabbit.exchange()));
    // Without this key the broker would reuse each message's original routing key.
    arguments.set("x-dead-letter-routing-key", AMQP::LongString(rabbit.outbox()));
    arguments.set("x-queue-type", AMQP::LongString(type));
    if (quorum(type))
    {
        arguments.set("x-dead-letter-strategy", AMQP::LongString("at-least-once"));
        arguments.set("x-overflow", AMQP::LongString("reject-publish"));
    }
    else if (lazy)
        arguments.set("x-queue-mode", AMQP::LongString("lazy"));
}

} // namespace RabbitMQ
