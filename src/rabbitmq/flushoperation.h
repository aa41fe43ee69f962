#pragma once
/*
 * The end of a temporary queue that its owner let go of: whatever is still in
 * the broker queue is consumed (on the queue's own channel, so that nothing the
 * queue settled there is given out again), published to the outbox with a confirm and only
 * then acknowledged, so that a death of the broker or of the program at any
 * point leaves each message in one of the two queues at least (a negative
 * confirm puts it back at the next check); every 5 seconds (and once the
 * consumer runs) a declaration counts what waits, and once nothing does and
 * every publication is confirmed, at the flush's turn of the pace at which
 * parking queues come and go (RabbitMQ::Pacer), the consumer is cancelled and
 * the broker asked to remove the queue only if it finds it empty and unused
 * (`removeIfIdle`). A refusal drains it again; a quorum queue, which cannot be
 * asked, and a queue whose connection went are left to their lifetimes (their
 * messages dead-letter to the outbox, the queue expires unused, counted from
 * the consumer's end, so at the same pace). Runs on its publisher's thread, made by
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
#include <vector>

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

    /**
     * Starts consuming at once on the queue's own channel (its consumers cancelled, its deliveries settled); throws
     * std::runtime_error when the channel cannot be used.
     */
    FlushOperation(Parent *parent, Norvander::Event::Loop *loop, AMQP::TcpConnection *connection,
                   std::unique_ptr<AMQP::TcpChannel> channel, const Config::Rabbit &rabbit, bool durable,
                   const TempQueueProperties &properties, const std::string &name);
    ~FlushOperation() override;

    /**
     * At the program's stop: nothing more is taken from the queue, what was taken goes back once every copy sent
     * on is confirmed, and the operation ends without the removal, which would wait for its turn of the pace: the
     * queue's lifetimes bring what is left to the outbox and remove it. May delete the operation.
     */
    void end();
    /// When the stop's time is up: ends now; the channel's close gives back what it held unsettled.
    void abort() { delete this; }

    /// The seconds between counts (a test seam; set before any flush starts).
    static double interval;

private:
    void onExpired() override;
    void consume();
    void onStarted(const std::string &tag);
    /// The broker cancelled the consumer.
    void onDropped(const std::string &tag);
    void onDelivered(const AMQP::Message &message, uint64_t tag, bool redelivered);
    /// No publication waits for its confirm and no refused delivery waits to go back.
    bool settled() const;
    void check();
    void onDeclared(const std::string &name, uint32_t messages, uint32_t consumers);
    void onCancelled(const std::string &tag);
    /// At the flush's turn: the consumer goes, then the queue.
    void onTurn();
    void remove();
    void onRemoved(bool removed);
    void onChannelError(const char *message);
    /// A copy sent on is confirmed: its delivery is settled.
    void onConfirmed(uint64_t tag);
    /// At a stop, once nothing is taken any more and nothing waits for its confirm: the operation goes, from the loop.
    bool ended();

    enum class Consumer : unsigned char
    {
        starting,
        running,
        none,
    };

    Parent *_parent;
    AMQP::TcpConnection *_connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    /// The channel in confirm mode, for the publications to the outbox; goes before the channel.
    std::unique_ptr<AMQP::Reliable<AMQP::Tagger>> _reliable;
    const Config::Rabbit &_rabbit;
    bool _durable;
    bool _quorum;
    const TempQueueProperties &_properties;
    std::string _name;
    std::string _tag;
    Consumer _consumer = Consumer::starting;
    /// Deliveries whose publication the outbox refused, given back at the next check.
    std::vector<uint64_t> _refused;
    Norvander::Event::TimerWatcher _timer;
    /// A count or a removal is in flight.
    bool _checking = false;
    /// The program stops (`end`).
    bool _ending = false;
    Norvander::Event::Loop *_loop;
    /// The removal waits for its turn, so that queues emptied at once go one after another.
    Pacer _removing{Pacer::Schedule::removals, [this] { onTurn(); }};
    /// Last: the answers still queued in the library find nobody once the operation is gone.
    Lifeline<FlushOperation> _lifeline{this};
};

} // namespace RabbitMQ
