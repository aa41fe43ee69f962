#pragma once
#include <string>

namespace AMQP
{
class Table;
}

namespace Config
{
class Rabbit;
}

namespace RabbitMQ
{

/// Whether queues of this "x-queue-type" are quorum queues.
bool quorum(const std::string &type);

/**
 * Sets the arguments of a queue of `type` that dead-letters into the outbox (the
 * delayed and the temporary queues): the dead-letter exchange and routing key, the
 * type and, when `lazy`, the lazy mode. A classic queue moves its dead letters
 * without a confirm, so the broker's death in the second after the move loses
 * them; a quorum queue keeps each one until the outbox has taken it ("at-least-once",
 * which the broker only grants under "reject-publish" overflow) and has no lazy
 * mode to ask for: it keeps what it holds in its log on disk.
 */
void deadLetters(AMQP::Table &arguments, const std::string &type, const Config::Rabbit &rabbit, bool lazy);

} // namespace RabbitMQ
