#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 85.
class ConfirmFrame : public MethodFrame
{
protected:
    ConfirmFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit ConfirmFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 85; }
};

} // namespace AMQP
