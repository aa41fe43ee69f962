#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"

namespace AMQP
{

/// Basic method 80, sent and received.
class BasicAckFrame : public BasicFrame
{
    uint64_t _deliveryTag;
    BooleanSet _bits;

public:
    BasicAckFrame(uint16_t channel, uint64_t deliveryTag, bool multiple)
        : BasicFrame(channel, static_cast<uint32_t>(8 + 1)), _deliveryTag(deliveryTag), _bits(multiple)
    {
    }
    explicit BasicAckFrame(ReceivedFrame &frame) : BasicFrame(frame), _deliveryTag(frame.nextUint64()), _bits(frame) {}

    uint16_t methodID() const override { return 80; }
    bool synchronous() const override { return false; }
    uint64_t deliveryTag() const { return _deliveryTag; }
    bool multiple() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_deliveryTag);
        _bits.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
