#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 20.
class ChannelFrame : public MethodFrame
{
protected:
    ChannelFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit ChannelFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 20; }
};

} // namespace AMQP
