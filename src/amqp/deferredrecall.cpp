#include "amqp/deferredrecall.h"
#include "amqp/basicreturnframe.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

void DeferredRecall::process(BasicReturnFrame &frame)
{
    auto self = lock();
    _channel->install(self);
    _code = frame.replyCode();
    _description = frame.replyText();
    if (_returnedCallback) _returnedCallback(_code, _description);
    initialize(frame.exchange(), frame.routingKey());
    if (_bouncedCallback) _message.construct(frame.exchange(), frame.routingKey());
}

void DeferredRecall::complete()
{
    Monitor monitor(_channel);
    if (_message && _bouncedCallback) _bouncedCallback(*_message, _code, _description);
    if (_completeCallback) _completeCallback();
    _message.reset();
    _description.clear();
    if (monitor.valid()) _channel->install(nullptr);
}

} // namespace AMQP
