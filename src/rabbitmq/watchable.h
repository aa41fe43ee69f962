#pragma once

namespace RabbitMQ
{

class Watchers;

/**
 * An object of the broker layer that reports to the console (the consumer, the
 * publishers, the temporary queues, the statistics), driven once a second by its
 * `RabbitMQ::Monitor` on its own thread while the console watches.
 */
class Watchable
{
public:
    virtual ~Watchable() = default;

    /// On the object's own thread: build the object's event and hand it to the relay.
    virtual void onOutdated(Watchers &relay) = 0;
};

} // namespace RabbitMQ
