#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"

namespace AMQP
{

/// Basic method 100, decoded only: its arrival is a protocol error.
class BasicRecoverAsyncFrame : public BasicFrame
{
    BooleanSet _bits;

public:
    BasicRecoverAsyncFrame(uint16_t channel, bool requeue)
        : BasicFrame(channel, static_cast<uint32_t>(1)), _bits(requeue)
    {
    }
    explicit BasicRecoverAsyncFrame(ReceivedFrame &frame) : BasicFrame(frame), _bits(frame) {}

    uint16_t methodID() const override { return 100; }
    bool synchronous() const override { return false; }
    bool requeue() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
