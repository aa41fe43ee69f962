#include "amqp/deferredget.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

const std::shared_ptr<Deferred> &DeferredGet::reportSuccess() const
{
    if (_countCallback) _countCallback(0);
    if (_emptyCallback) _emptyCallback();
    return _next;
}

const std::shared_ptr<Deferred> &DeferredGet::reportSuccess(uint32_t messageCount, uint64_t deliveryTag,
                                                            bool redelivered)
{
    _channel->install(shared_from_this());
    _deliveryTag = deliveryTag;
    _redelivered = redelivered;
    if (_countCallback) _countCallback(messageCount);
    return _next;
}

void DeferredGet::complete()
{
    Monitor monitor(_channel);
    _channel->flush();
    if (!monitor.valid()) return;
    DeferredExtReceiver::complete();
}

} // namespace AMQP
