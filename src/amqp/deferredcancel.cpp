#include "amqp/deferredcancel.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

const std::shared_ptr<Deferred> &DeferredCancel::reportSuccess(const std::string &consumerTag)
{
    _channel->uninstall(consumerTag);
    if (!_cancelCallback) return Deferred::reportSuccess();
    _cancelCallback(consumerTag);
    return _next;
}

} // namespace AMQP
