#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"

namespace AMQP
{

/// Basic method 90, sent by this client.
class BasicRejectFrame : public BasicFrame
{
    int64_t _deliveryTag;
    BooleanSet _bits;

public:
    BasicRejectFrame(uint16_t channel, int64_t deliveryTag, bool requeue)
        : BasicFrame(channel, static_cast<uint32_t>(8 + 1)), _deliveryTag(deliveryTag), _bits(requeue)
    {
    }
    explicit BasicRejectFrame(ReceivedFrame &frame) : BasicFrame(frame), _deliveryTag(frame.nextInt64()), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 90; }
    bool synchronous() const override { return false; }
    int64_t deliveryTag() const { return _deliveryTag; }
    bool requeue() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_deliveryTag);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
