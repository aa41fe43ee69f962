/*
 * Puts the class id and method id in front of the arguments, so a derived fill calls this one
 * first and then appends its own fields.
 */
#pragma once
#include "amqp/extframe.h"

namespace AMQP
{

/// A method frame: class id and method id, then the arguments.
class MethodFrame : public ExtFrame
{
protected:
    // The size passed in counts the arguments alone; the 4 added here are the two 16-bit ids.
    MethodFrame(uint16_t channel, uint32_t size) : ExtFrame(channel, size + 4) {}
    explicit MethodFrame(const ReceivedFrame &frame) : ExtFrame(frame) {}

public:
    bool process(ConnectionImpl *connection) override;
    uint8_t type() const override { return 1; }
    virtual uint16_t classID() const = 0;
    virtual uint16_t methodID() const = 0;
    bool synchronous() const override { return true; }
    void fill(OutBuffer &buffer) const override
    {
        ExtFrame::fill(buffer);
        buffer.add(classID());
        buffer.add(methodID());
    }
};

} // namespace AMQP
