#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 90.
class TransactionFrame : public MethodFrame
{
protected:
    TransactionFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit TransactionFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 90; }
};

} // namespace AMQP
