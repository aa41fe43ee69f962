#pragma once
#include "amqp/deferredextreceiver.h"

namespace AMQP
{

class BasicDeliverFrame;

/// The result of consume: consume-ok enters it in the channel under the broker's tag; then it receives
/// every delivery for that tag until either side cancels.
class DeferredConsumer : public DeferredExtReceiver, public std::enable_shared_from_this<DeferredConsumer>
{
    std::function<void(const std::string &)> _consumeCallback;
    std::function<void(const std::string &)> _cancelledCallback;

public:
    using DeferredExtReceiver::DeferredExtReceiver;
    using DeferredExtReceiver::reportSuccess;
    const std::shared_ptr<Deferred> &reportSuccess(const std::string &consumerTag) override;
    std::shared_ptr<DeferredReceiver> lock() override { return shared_from_this(); }
    void process(BasicDeliverFrame &frame);
    void reportCancelled(const std::string &consumerTag);

    AMQP_EXT_RECEIVER_INSTALLERS(DeferredConsumer)
    DeferredConsumer &onSuccess(const std::function<void(const std::string &)> &callback)
    {
        _consumeCallback = callback;
        return *this;
    }
    DeferredConsumer &onCancelled(const std::function<void(const std::string &)> &callback)
    {
        _cancelledCallback = callback;
        return *this;
    }
};

} // namespace AMQP
