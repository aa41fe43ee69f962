#pragma once
#include "amqp/table.h"

#include <cstdint>

namespace Config
{
class Rabbit;
class Temporary;
} // namespace Config

namespace RabbitMQ
{

/**
 * The arguments every temporary queue is declared with, and every later
 * declaration repeats: its messages dead-letter to the outbox after
 * "temporary-expires" seconds, and the queue itself goes ten minutes after that
 * once nobody uses it. As quorum queues (the default) they keep each dead letter
 * until the outbox has taken it. One per publisher, read by its temporary queues
 * and flush operations on its thread.
 */
class TempQueueProperties : public AMQP::Table
{
public:
    TempQueueProperties(const Config::Rabbit &rabbit, const Config::Temporary &temporary);

    /// Whether the queues are quorum queues.
    bool quorum() const { return _quorum; }

    /**
     * The message lifetime in seconds that both lifetimes are built from. "x-expires"
     * is an unsigned 32-bit count of milliseconds and must stay ten minutes above
     * the messages' lifetime: a queue that expires drops its messages instead of
     * dead-lettering them.
     */
    static int64_t lifetime(int64_t seconds);

    /// The longest message lifetime that keeps "x-expires" within 32 bits.
    static constexpr int64_t longest = 4294367;

private:
    bool _quorum;
};

} // namespace RabbitMQ
