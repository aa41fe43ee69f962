#pragma once
#include "amqp/deferredpublish.h"
#include "amqp/reliable.h"
#include "amqp/table.h"
#include "amqp/throttle.h"

#include <cstddef>
#include <string>

namespace Config
{
class Rabbit;
}

namespace RabbitMQ
{

class Outboxes;
class Statistics;

/**
 * The outbox consumer's way of handling a delivery that arrives before its time
 * (its timestamp lies ahead): instead of becoming a message, its body is kept as
 * it came (still compressed when it was) and sent again, with its timestamp,
 * priority and headers, into the delayed queue that holds it for the rest of its
 * wait. One delivery at a time, on the consumer's thread only.
 */
class Republisher
{
public:
    /// Neither is owned; both belong to the publisher set. The statistics may be null.
    Republisher(const Outboxes *targets, Statistics *statistics) : _targets(targets), _statistics(statistics) {}
    Republisher(const Republisher &) = delete;
    Republisher &operator=(const Republisher &) = delete;
    virtual ~Republisher() = default;

    /// A new delivery: not early until `early` says so.
    void reset();
    /// The delivery is to wait `delay` more seconds; its headers are copied when it has some.
    void early(long timestamp, long delay, const AMQP::Table *headers);
    /// The seconds the current delivery must still wait; 0 when it is not to be republished.
    long delay() const { return _delay; }
    /// One body frame of an early delivery, kept unchanged.
    void append(const char *data, size_t size) { _body.append(data, size); }

    /**
     * Sends the collected delivery on the consumer's own confirm channel and
     * counts it as a waiting retry. The result has failed already when the
     * channel cannot send; the caller installs its callbacks on it.
     */
    AMQP::DeferredPublish &publish(AMQP::Reliable<AMQP::Throttle> &reliable, const Config::Rabbit &rabbit, bool gzip,
                                   unsigned char priority);

private:
    /// The retry statistics entry; a domain the name conversion refuses skips it.
    void count();

    const Outboxes *_targets;
    Statistics *_statistics;
    long _timestamp = 0;
    long _delay = 0;
    AMQP::Table _headers;
    std::string _body;
};

} // namespace RabbitMQ
