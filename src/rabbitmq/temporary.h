#pragma once
#include "rabbitmq/parking.h"

namespace RabbitMQ
{

/**
 * The parking handle as its owner drives it: held as a member, or by unique
 * pointer in a map keyed by tag. Main loop only.
 */
class Temporary : public Parking
{
public:
    using Parking::Parking;

    /// A temporary queue is held.
    bool exists() const { return _queue != nullptr; }
    /// Messages believed to be in the broker queue; 0 without a queue.
    uint64_t size() const;
    /// Messages handed back and not yet settled; 0 without a queue.
    uint64_t loaded() const;
    /// A queue is held and it holds or has handed back messages.
    bool used() const;
    /// No queue is held, or it holds nothing.
    bool empty() const;
    /// How many parked messages may be in memory at once; 0 stops handing back.
    void qos(uint64_t n);
    /// Hands every parked message back and lets go of the queue; the next park makes a new one.
    void flush();
    /**
     * Takes over the other handle's queue with this handle's qos and handler: true
     * when the other holds none or this took it over; false, and nothing changed,
     * when this handle holds a queue already.
     */
    bool assign(Temporary &other);
};

} // namespace RabbitMQ
