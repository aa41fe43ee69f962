#pragma once
#include "amqp/deferred.h"

namespace AMQP
{

/// The result of declareQueue: name, message count and consumer count of queue.declare-ok.
class DeferredQueue : public Deferred
{
    std::function<void(const std::string &, uint32_t, uint32_t)> _queueCallback;

public:
    using Deferred::Deferred;
    using Deferred::reportSuccess;
    const std::shared_ptr<Deferred> &reportSuccess(const std::string &name, uint32_t messageCount,
                                                   uint32_t consumerCount) const override
    {
        if (!_queueCallback) return Deferred::reportSuccess();
        _queueCallback(name, messageCount, consumerCount);
        return _next;
    }
    AMQP_DEFERRED_INSTALLERS(DeferredQueue)
    DeferredQueue &onSuccess(const std::function<void(const std::string &, uint32_t, uint32_t)> &callback)
    {
        _queueCallback = callback;
        return *this;
    }
};

} // namespace AMQP
