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
#include "rabbitmq/sidechannel.h"
#include "rabbitmq/tempqueueproperties.h"

#include <algorithm>
#include <limits>

namespace RabbitMQ
{

double FlushOperation::interval = 5.0;

FlushOperation::FlushOperation(Parent *parent, Norvander::Event::Loop *loop, AMQP::TcpConnection *connection,
                               std::unique_ptr<AMQP::TcpChannel> channel, const Config::Rabbit &rabbit, bool durable,
                               const TempQueueProperties &properties, const std::string &name)
    : Operation(parent), _parent(parent), _connection(connection), _channel(std::move(channel)), _rabbit(rabbit),
      _durable(durable), _quorum(properties.quorum()), _properties(properties), _name(name),
      _timer(nullptr, interval, interval, this), _loop(loop)
{
    _channel->onError(_lifeline.bind(&FlushOperation::onChannelError));
    _reliable = std::make_unique<AMQP::Reliable<AMQP::Tagger>>(*_channel);
    auto prefetch = std::clamp<long>(rabbit.flush(), 1, std::numeric_limits<uint16_t>::max());
    // a classic queue's channel still has the prefetch of its last consumer for the whole channel
    if (!_quorum) _channel->setQos(0, true);
    _channel->setQos(static_cast<uint16_t>(prefetch), false);
    consume();
    _timer.start(loop->loop());
}

void FlushOperation::consume()
{
    _consumer = Consumer::starting;
    _channel->consume(_name)
        .onSuccess(_lifeline.bind(&FlushOperation::onStarted))
        .onMessage(_lifeline.bind(&FlushOperation::onDelivered))
        .onCancelled(_lifeline.bind(&FlushOperation::onDropped));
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
    _consumer = Consumer::running;
    if (_ending) return end();
    check();
}

void FlushOperation::end()
{
    _ending = true;
    _timer.stop();
    // its turn of the pace would keep the publisher's loop until it came
    _removing.cancel();
    if (_consumer == Consumer::running)
    {
        _consumer = Consumer::starting;
        _channel->cancel(_tag).onSuccess(_lifeline.bind(&FlushOperation::onCancelled));
        return;
    }
    // refused copies go back now rather than at the next check
    for (uint64_t tag : _refused)
        _channel->reject(tag, AMQP::requeue);
    _refused.clear();
    ended();
}

bool FlushOperation::ended()
{
    if (!_ending || _consumer != Consumer::none || !settled()) return false;
    // from the loop, not from inside the channel's callback that got here
    _timer.stop();
    _timer.set(0, 0);
    _timer.start(_loop->loop());
    return true;
}

void FlushOperation::onConfirmed(uint64_t tag)
{
    _channel->ack(tag);
    ended();
}

void FlushOperation::onDropped(const std::string &)
{
    // the queue was deleted, or its node went: asking the broker to remove it tells which
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "The broker cancelled the consumer of temporary queue \"" << _name << "\" during its flush" << std::endl;
    _tag.clear();
    _consumer = Consumer::none;
    if (_ending) end();
}

void FlushOperation::onDelivered(const AMQP::Message &message, uint64_t tag, bool)
{
    // at a stop nothing more is sent on: what still arrives goes back into the queue
    if (_ending)
    {
        _channel->reject(tag, AMQP::requeue);
        return;
    }
    // Not dead-lettered: the broker moves a dead letter without a confirm, so its death in between may lose it.
    // The message goes as it came, properties and headers included, but for its lifetime in the parking queue.
    // Mandatory: an outbox whose node is away routes nothing, and the broker confirms what it drops unless it may
    // return it.
    auto guard = _lifeline.guard();
    auto refused = [guard, tag]
    {
        // back into the temporary queue at the next check: an outbox that refuses is not asked again at once
        if (*guard == nullptr) return;
        (*guard)->_refused.push_back(tag);
        if ((*guard)->_ending) (*guard)->end();
    };
    _reliable->publish(_rabbit.exchange(), _rabbit.outbox(), outbound(message), AMQP::mandatory)
        .onAck(
            [guard, tag]
            {
                if (*guard != nullptr) (*guard)->onConfirmed(tag);
            })
        .onNack(refused)
        .onReturned([refused](int16_t, const std::string &) { refused(); });
}

void FlushOperation::onExpired()
{
    if (_ending)
    {
        if (_consumer == Consumer::none && settled()) delete this;
        return;
    }
    check();
}

bool FlushOperation::settled() const
{
    return _reliable->unacknowledged() == 0 && _refused.empty();
}

void FlushOperation::check()
{
    if (_checking || _name.empty() || _ending) return;
    if (!_refused.empty())
    {
        for (uint64_t tag : _refused)
            _channel->reject(tag, AMQP::requeue);
        _refused.clear();
        // counted from the next check on, once the broker has them again
        return;
    }
    switch (_consumer)
    {
    case Consumer::starting:
        return;
    case Consumer::none:
        if (!settled()) return;
        _checking = true;
        _removing.schedule(_loop);
        return;
    case Consumer::running:
        break;
    }
    _checking = true;
    // the count leaves out what the consumer holds unsettled and what a quorum queue still holds for its dead-letter
    // move: it only tells when to ask for the removal
    _channel->declareQueue(_name, _durable ? AMQP::durable : 0, _properties)
        .onSuccess(_lifeline.bind(&FlushOperation::onDeclared));
}

void FlushOperation::onDeclared(const std::string &, uint32_t messages, uint32_t)
{
    if (_ending)
    {
        _checking = false;
        return;
    }
    // what waits for its confirm must be safe in the outbox before the queue may go
    if (messages != 0 || !settled() || _consumer != Consumer::running)
    {
        _checking = false;
        return;
    }
    // kept from other checks until its turn
    _removing.schedule(_loop);
}

void FlushOperation::onTurn()
{
    // a stop that came meanwhile ends it instead
    if (_ending) return;
    // The consumer goes at the turn, and the removal right after it. The consumer's end is also where a quorum
    // queue, which is left to its lifetimes, starts its time to expire: the broker deletes those at the same pace.
    if (_consumer == Consumer::running)
    {
        _channel->cancel(_tag).onSuccess(_lifeline.bind(&FlushOperation::onCancelled));
        return;
    }
    if (settled()) return remove();
    _checking = false;
}

void FlushOperation::onCancelled(const std::string &)
{
    _tag.clear();
    _consumer = Consumer::none;
    _checking = false;
    if (_ending) return end();
    // deliveries sent before the cancellation may still wait for their confirm: the next check asks then
    if (settled()) remove();
}

void FlushOperation::remove()
{
    _checking = true;
    removeIfIdle(*_connection, _name, _quorum, _lifeline.bind(&FlushOperation::onRemoved));
}

void FlushOperation::onRemoved(bool removed)
{
    _checking = false;
    // A quorum queue cannot be asked, and its count leaves out what it still holds for its dead-letter move: it is
    // left to its lifetimes, as is any queue when the connection goes.
    if (removed || _quorum || _ending || !_connection->usable())
    {
        delete this;
        return;
    }
    // something came in after the count, or someone else consumes: drained again
    consume();
}

void FlushOperation::onChannelError(const char *message)
{
    // The queue stays: its messages still reach the outbox when they expire, and the queue goes when unused.
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << "flush failure: " << message << std::endl;
    delete this;
}

} // namespace RabbitMQ
