#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 60.
class BasicFrame : public MethodFrame
{
protected:
    BasicFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit BasicFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 60; }
};

} // namespace AMQP
