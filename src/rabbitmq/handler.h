#pragma once
/*
 * What the delivery state sees of the broker layer: the receiver of messages
 * that the layer hands to the main loop (`RabbitMQ::Handler`), the receiver of
 * its console events (`RabbitMQ::Watcher`), and the parking places in which the
 * delivery state puts messages it cannot keep or send now (`RabbitMQ::Parking`,
 * `RabbitMQ::Temporary`). All of them are used on the main loop only.
 */
#include <memory>

namespace Email
{
class Message;
}

namespace RabbitMQ
{

class Connection;

/**
 * The receiver of a message that the broker layer hands to the main loop: a
 * message consumed from the outbox (the application) or one that comes back from
 * a parking place (the delivery state's root and queues). Called on the main
 * loop; the receiver takes its own share of the message.
 */
class Handler
{
public:
    virtual void onReceived(Connection *hub, const std::shared_ptr<Email::Message> &message) = 0;

protected:
    ~Handler() = default;
};

} // namespace RabbitMQ
