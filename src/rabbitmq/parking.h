#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Email
{
class Message;
}

namespace RabbitMQ
{

class Connection;
class Handler;
class TempQueue;

/**
 * One parking place of a delivery-state object: at most one temporary broker
 * queue, made on the first message parked, into which messages go that the
 * object cannot keep or send now, and from which they come back to the handler
 * at the pace the owner allows. Owned by its delivery-state object and used on the
 * main loop only; the temporary queue itself runs on a publisher thread.
 */
class Parking
{
public:
    /**
     * `name` is the base of the queue's name, formed by the owner ("parking",
     * "from:..." with " to:..." or " tag:..."). Messages come back to `handler`;
     * `qos` of them may be in memory at once, none while it is 0.
     */
    Parking(Connection *hub, Handler *handler, std::string name, uint64_t qos = 0);
    Parking(const Parking &) = delete;
    Parking &operator=(const Parking &) = delete;
    /// Flushes the queue and drops the messages still on their way to the handler.
    virtual ~Parking();

    /// Publishes the message into the queue, which is made first when there is none; always true.
    bool add(const std::shared_ptr<Email::Message> &message);

protected:
    /// Null until the first message is parked, and again after a flush.
    TempQueue *_queue = nullptr;
    Connection *_hub;
    Handler *_handler;
    uint64_t _qos;
    std::string _name;
};

} // namespace RabbitMQ
