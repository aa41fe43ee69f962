#include "amqp/deferredconfirm.h"
#include "amqp/basicackframe.h"
#include "amqp/basicnackframe.h"

namespace AMQP
{

// The callbacks are copied before they run: a publisher destroyed from inside one clears them.
void DeferredConfirm::process(BasicAckFrame &frame)
{
    if (!_ackCallback) return;
    auto callback = _ackCallback;
    callback(frame.deliveryTag(), frame.multiple());
}

void DeferredConfirm::process(BasicNackFrame &frame)
{
    if (!_nackCallback) return;
    auto callback = _nackCallback;
    callback(frame.deliveryTag(), frame.multiple(), frame.requeue());
}

} // namespace AMQP
