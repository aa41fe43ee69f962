#include "rabbitmq/flushoperation.h"

#include "amqp/deferredcancel.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferreddelete.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/message.h"
#include "amqp/reliable.h"
#include "amqp/tcpchannel.h"
#include "config/rabbit.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "rabbitmq/tempqueueproperties.h"

#include <algorithm>
#include <limits>

namespace RabbitMQ
{

double FlushOperation::interval = 5.0;

FlushOperation::FlushOperation(Parent *parent, Norvander::Event::Loop *loop, AMQP::TcpConnection *connection,
                               const Config::Rabbit &rabbit, bool durable, const TempQueueProperties &properties,
                               const std::string &name)
    : Operation(parent), _parent(parent), _channel(std::make_unique<AMQP::TcpChannel>(connection)), _rabbit(rabbit),
      _durable(durable), _properties(properties), _name(name), _timer(nullptr, interval, interval, this), _loop(loop)
{
    _channel->onError(_lifeline.bind(&FlushOperation::onChannelError));
    _reliable = std::make_unique<AMQP::Reliable<AMQP::Tagger>>(*_channel);
    auto prefetch = std::clamp<long>(rabbit.flush(), 1, std::numeric_limits<uint16_t>::max());
    _channel->setQos(static_cast<uint16_t>(prefetch), false);
    _channel->consume(_name)
        .onSuccess(_lifeline.bind(&FlushOperation::onStarted))
        .onMessage(_lifeline.bind(&FlushOperation::onDelivered));
    _timer.start(loop->loop());
}

FlushOperation::~FlushOperation()
{
    _parent->onFlushed(_name);
    _timer.stop();
    _channel->onError([](const char *) {});
    _reliable.reset();
    _channel.reset();
}

void FlushOperation::onStarted(const std::string &tag)
{
    _tag = tag;
    check();
}

void FlushOperation::onDelivered(const AMQP::Message &message, uint64_t tag, bool)
{
    // Not dead-lettered: the broker moves a dead letter without a confirm, so its death in between may lose it.
    // The message goes as it came, properties and headers included, but for its lifetime in the parking queue.
    auto guard = _lifeline.guard();
    _reliable->publish(_rabbit.exchange(), _rabbit.outbox(), outbound(message))
        .onAck(
            [guard, tag]
            {
                if (*guard != nullptr) (*guard)->_channel->ack(tag);
            })
        .onNack(
            [guard, tag]
            {
                // back into the temporary queue, to be taken again
                if (*guard != nullptr) (*guard)->_channel->reject(tag, AMQP::requeue);
            });
}

void FlushOperation::onExpired()
{
    check();
}

void FlushOperation::check()
{
    if (_checking || _name.empty()) return;
    _checking = true;
    // the count leaves out what the consumer holds unsettled
    _channel->declareQueue(_name, _durable ? AMQP::durable : 0, _properties)
        .onSuccess(_lifeline.bind(&FlushOperation::onDeclared));
}

void FlushOperation::onDeclared(const std::string &, uint32_t messages, uint32_t)
{
    // the count leaves out what waits for its confirm, which must be safe in the outbox before the queue goes
    if (messages != 0 || _reliable->unacknowledged() != 0)
    {
        _checking = false;
        return;
    }
    _channel->cancel(_tag).onSuccess(_lifeline.bind(&FlushOperation::onCancelled));
}

void FlushOperation::onCancelled(const std::string &)
{
    _removing.schedule(_loop);
}

void FlushOperation::remove()
{
    _channel->removeQueue(_name).onSuccess(_lifeline.bind(&FlushOperation::onRemoved));
}

void FlushOperation::onRemoved(uint32_t)
{
    _checking = false;
    delete this;
}

void FlushOperation::onChannelError(const char *message)
{
    // The queue stays: its messages still reach the outbox when they expire, and the queue goes when unused.
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << "flush failure: " << message << std::endl;
    delete this;
}

} // namespace RabbitMQ
