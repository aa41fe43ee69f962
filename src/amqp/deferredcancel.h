#pragma once
#include "amqp/deferred.h"

namespace AMQP
{

class ChannelImpl;

/// The result of cancel: basic.cancel-ok takes the consumer out of the channel, then reports the tag.
class DeferredCancel : public Deferred
{
    ChannelImpl *_channel;
    std::function<void(const std::string &)> _cancelCallback;

public:
    DeferredCancel(ChannelImpl *channel, bool failed) : Deferred(failed), _channel(channel) {}
    using Deferred::reportSuccess;
    const std::shared_ptr<Deferred> &reportSuccess(const std::string &consumerTag) override;
    AMQP_DEFERRED_INSTALLERS(DeferredCancel)
    DeferredCancel &onSuccess(const std::function<void(const std::string &)> &callback)
    {
        _cancelCallback = callback;
        return *this;
    }
};

} // namespace AMQP
