#pragma once
/*
 * The end of a temporary queue that its owner let go of: whatever is still in
 * the broker queue is consumed and rejected without requeue, so that the broker
 * dead-letters it to the outbox; every 5 seconds (and once the consumer runs) a
 * declaration counts what waits, and once nothing does the consumer is
 * cancelled and the queue deleted. Runs on its publisher's thread, made by
 * `Publisher::flush`, and deletes itself; its destruction tells the publisher
 * that the name is free again and that the operation completed.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/lifeline.h"
#include "rabbitmq/publishoperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace AMQP
{
class TcpChannel;
class TcpConnection;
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
    void onDelivered(uint64_t tag, bool redelivered);
    void check();
    void onDeclared(const std::string &name, uint32_t messages, uint32_t consumers);
    void onCancelled(const std::string &tag);
    void onRemoved(uint32_t messages);
    void onChannelError(const char *message);

    Parent *_parent;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    const Config::Rabbit &_rabbit;
    bool _durable;
    const TempQueueProperties &_properties;
    std::string _name;
    std::string _tag;
    Norvander::Event::TimerWatcher _timer;
    bool _checking = false;
    /// Last: the answers still queued in the library find nobody once the operation is gone.
    Lifeline<FlushOperation> _lifeline{this};
};

} // namespace RabbitMQ
