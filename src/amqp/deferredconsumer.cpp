#include "amqp/deferredconsumer.h"
#include "amqp/basicdeliverframe.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

const std::shared_ptr<Deferred> &DeferredConsumer::reportSuccess(const std::string &consumerTag)
{
    _channel->install(consumerTag, shared_from_this());
    if (!_consumeCallback) return Deferred::reportSuccess();
    _consumeCallback(consumerTag);
    return _next;
}

void DeferredConsumer::process(BasicDeliverFrame &frame)
{
    _channel->install(shared_from_this());
    _deliveryTag = frame.deliveryTag();
    _redelivered = frame.redelivered();
    initialize(frame.exchange(), frame.routingKey());
}

void DeferredConsumer::reportCancelled(const std::string &consumerTag)
{
    if (_cancelledCallback) _cancelledCallback(consumerTag);
}

} // namespace AMQP
