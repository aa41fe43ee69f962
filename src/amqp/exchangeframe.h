#pragma once
#include "amqp/methodframe.h"

namespace AMQP
{

/// Base of the methods of AMQP class 40.
class ExchangeFrame : public MethodFrame
{
protected:
    ExchangeFrame(uint16_t channel, uint32_t size) : MethodFrame(channel, size) {}
    explicit ExchangeFrame(const ReceivedFrame &frame) : MethodFrame(frame) {}

public:
    uint16_t classID() const override { return 40; }
};

} // namespace AMQP
