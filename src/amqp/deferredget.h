#pragma once
#include "amqp/deferredextreceiver.h"

namespace AMQP
{

/// The result of get: one fetched message, or the empty callback when the queue had none.
class DeferredGet : public DeferredExtReceiver, public std::enable_shared_from_this<DeferredGet>
{
    std::function<void()> _emptyCallback;
    std::function<void(uint32_t)> _countCallback;

public:
    using DeferredExtReceiver::DeferredExtReceiver;
    using DeferredExtReceiver::reportSuccess;
    const std::shared_ptr<Deferred> &reportSuccess() const override;
    const std::shared_ptr<Deferred> &reportSuccess(uint32_t messageCount, uint64_t deliveryTag,
                                                   bool redelivered) override;
    std::shared_ptr<DeferredReceiver> lock() override { return shared_from_this(); }
    void complete() override;

    AMQP_EXT_RECEIVER_INSTALLERS(DeferredGet)
    DeferredGet &onEmpty(const std::function<void()> &callback)
    {
        _emptyCallback = callback;
        return *this;
    }
    /// The number of messages left in the queue.
    DeferredGet &onCount(const std::function<void(uint32_t)> &callback)
    {
        _countCallback = callback;
        return *this;
    }
};

} // namespace AMQP
