#include "amqp/deferredextreceiver.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

void DeferredExtReceiver::initialize(const std::string &exchange, const std::string &routingkey)
{
    DeferredReceiver::initialize(exchange, routingkey);
    if (_messageCallback) _message.construct(exchange, routingkey);
}

void DeferredExtReceiver::complete()
{
    Monitor monitor(_channel);
    if (_message && _messageCallback) _messageCallback(*_message, _deliveryTag, _redelivered);
    if (_completeCallback) _completeCallback(_deliveryTag, _redelivered);
    _message.reset();
    if (monitor.valid()) _channel->install(nullptr);
}

} // namespace AMQP
