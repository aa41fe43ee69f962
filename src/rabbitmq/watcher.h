#pragma once

namespace Events
{
class Message;
}

namespace RabbitMQ
{

/**
 * The receiver of the broker layer's console events (consumers, publishers,
 * temporary queues, statistics). The delivery state's root registers itself while
 * a console monitor watches it; events that the broker threads queued are passed
 * to it on the main loop, one call per event, and must not be kept.
 */
class Watcher
{
public:
    virtual void send(const Events::Message &event) = 0;

protected:
    ~Watcher() = default;
};

} // namespace RabbitMQ
