#pragma once
/*
 * Where a retry goes: the outbox itself for no delay, or one of the delayed
 * queues, each holding its messages for a power of two seconds before the
 * broker dead-letters them back to the outbox. Built once from the broker and
 * delayed-queue sections before any broker thread starts, never changed after,
 * and read without a lock from the publisher, consumer and statistics threads.
 */
#include <cstdint>
#include <string>
#include <vector>

namespace Config
{
class Rabbit;
class Delayed;
} // namespace Config

namespace RabbitMQ
{

/**
 * The targets of retries: target 0 is the outbox (routing key rabbitmq-outbox,
 * no delay), the others the delayed queues in rising delay, or the one
 * delayed-routingkey when that is set. A requested delay is rounded down to a
 * power of two and capped at the longest queue; a negative one takes the
 * shortest. The routing keys of the delayed queues are their names, made from
 * rabbitmq-queue like the names they are declared and bound under, so that a
 * retry finds its queue also when the consumed queue is not named after the
 * outbox. The sections must outlive this object.
 */
class Outboxes
{
public:
    Outboxes(const Config::Rabbit &rabbit, const Config::Delayed &delayed);
    virtual ~Outboxes() = default;

    /// The delay that is actually applied.
    long delay(long seconds) const;
    const std::string &routingkey(long seconds) const;
    /// delayed-replyto for a delay above 0, else empty.
    const std::string &replyto(long seconds) const;
    /// delayed-exchange for a delay other than 0 when there are delayed queues, else rabbitmq-exchange.
    const std::string &exchange(long seconds) const;
    /// The number of targets, the outbox included: 1 when there are no delayed queues.
    size_t size() const { return _delays.size(); }

    /// The delay of delayed queue `position` (counting from 0): 2 to that power, saturated below 2^63.
    static uint64_t seconds(long position);
    /// The name of the delayed queue of a stem that holds messages for `seconds`: "outbox+0004".
    static std::string name(const std::string &stem, uint64_t seconds);

private:
    size_t target(long seconds) const;

    const std::string &_exchange;
    const std::string &_delayedExchange;
    const std::string &_replyTo;
    std::vector<std::string> _routingKeys;
    std::vector<int64_t> _delays;
};

} // namespace RabbitMQ
