#pragma once
#include "amqp/deferred.h"

namespace AMQP
{

/// The result of purgeQueue and removeQueue: the message count of the answer.
class DeferredDelete : public Deferred
{
    std::function<void(uint32_t)> _deleteCallback;

public:
    using Deferred::Deferred;
    using Deferred::reportSuccess;
    const std::shared_ptr<Deferred> &reportSuccess(uint32_t messageCount) const override
    {
        if (!_deleteCallback) return Deferred::reportSuccess();
        _deleteCallback(messageCount);
        return _next;
    }
    AMQP_DEFERRED_INSTALLERS(DeferredDelete)
    DeferredDelete &onSuccess(const std::function<void(uint32_t)> &callback)
    {
        _deleteCallback = callback;
        return *this;
    }
};

} // namespace AMQP
