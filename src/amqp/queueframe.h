#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 50.
class QueueFrame : public MethodFrame
{
protected:
    QueueFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit QueueFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 50; }
};

} // namespace AMQP
