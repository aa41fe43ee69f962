#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 10.
class ConnectionFrame : public MethodFrame
{
protected:
    explicit ConnectionFrame(uint32_t size) : MethodFrame(0, size) {}
    explicit ConnectionFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 10; }
};

} // namespace AMQP
