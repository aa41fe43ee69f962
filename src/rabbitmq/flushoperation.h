#pragma once
/*
 * The end of a temporary queue that its owner let go of: whatever is still in
 * the broker queue is consumed, published to the outbox with a confirm and only
 * then acknowledged, so that a death of the broker or of the program at any
 * point leaves each message in one of the two queues at least (a negative
 * confirm puts it back); every 5 seconds (and once the consumer runs) a
 * declaration counts what waits, and once nothing does and every publication is
 * confirmed the consumer is cancelled and the queue deleted, at its turn of the pace at which parking queues
 * come and go (RabbitMQ::Pacer). Runs on its publisher's thread, made by
 * `Publisher::flush`, and deletes itself; its destruction tells the publisher
 * that the name is free again and that the operation completed.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/lifeline.h"
#include "rabbitmq/pacer.h"
#include "rabbitmq/publishoperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace AMQP
{
class Message;
class TcpChannel;
class TcpConnection;
class Tagger;
template <typename Base> class Reliable;
} // namespace AMQP

namespace Config
{
class Rabbit;
}

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{

class TempQueueProperties;

class FlushOperation : public Norvander::Event::TimerHandler, public Operation
{
public:
    /// The publisher: both calls come from the destructor, on its thread.
    class Parent : public Operation::Parent
    {
    public:
        void onCompleted(Operation *operation) override = 0;
        /// The queue is flushed, or the flush failed: the name may be chosen again.
        virtual void onFlushed(const std::string &name) = 0;

    protected:
        ~Parent() = default;
    };

    /// Starts consuming at once; throws std::runtime_error when the connection cannot open a channel.
    FlushOperation(Parent *parent, Norvander::Event::Loop *loop, AMQP::TcpConnection *connection,
                   const Config::Rabbit &rabbit, bool durable, const TempQueueProperties &properties,
                   const std::string &name);
    ~FlushOperation() override;

    /// The seconds between counts (a test seam; set before any flush starts).
    static double interval;

private:
    void onExpired() override;
    void onStarted(const std::string &tag);
    void onDelivered(const AMQP::Message &message, uint64_t tag, bool redelivered);
    void check();
    void onDeclared(const std::string &name, uint32_t messages, uint32_t consumers);
    void onCancelled(const std::string &tag);
    /// At the operation's turn at the broker: deletes the queue.
    void remove();
    void onRemoved(uint32_t messages);
    void onChannelError(const char *message);

    Parent *_parent;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    /// The channel in confirm mode, for the publications to the outbox; goes before the channel.
    std::unique_ptr<AMQP::Reliable<AMQP::Tagger>> _reliable;
    const Config::Rabbit &_rabbit;
    bool _durable;
    const TempQueueProperties &_properties;
    std::string _name;
    std::string _tag;
    Norvander::Event::TimerWatcher _timer;
    bool _checking = false;
    Norvander::Event::Loop *_loop;
    /// The removal waits for its turn, so that queues emptied at once go one after another.
    Pacer _removing{[this] { remove(); }};
    /// Last: the answers still queued in the library find nobody once the operation is gone.
    Lifeline<FlushOperation> _lifeline{this};
};

} // namespace RabbitMQ
