#pragma once
#include "amqp/deferred.h"

namespace AMQP
{

class BasicAckFrame;
class BasicNackFrame;

/// The result of confirmSelect; after select-ok it receives every basic.ack and basic.nack of the channel.
class DeferredConfirm : public Deferred
{
    std::function<void(uint64_t, bool)> _ackCallback;
    std::function<void(uint64_t, bool, bool)> _nackCallback;

public:
    using Deferred::Deferred;
    AMQP_DEFERRED_INSTALLERS(DeferredConfirm)
    DeferredConfirm &onAck(const std::function<void(uint64_t deliveryTag, bool multiple)> &callback)
    {
        _ackCallback = callback;
        return *this;
    }
    DeferredConfirm &onNack(const std::function<void(uint64_t deliveryTag, bool multiple, bool requeue)> &callback)
    {
        _nackCallback = callback;
        return *this;
    }
    void process(BasicAckFrame &frame);
    void process(BasicNackFrame &frame);
};

} // namespace AMQP
