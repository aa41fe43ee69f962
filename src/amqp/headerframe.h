#pragma once
#include "amqp/extframe.h"

namespace AMQP
{

/// A content header frame: the class id, then what the class puts there.
class HeaderFrame : public ExtFrame
{
protected:
    HeaderFrame(uint16_t channel, uint32_t size) : ExtFrame(channel, size + 2) {}
    explicit HeaderFrame(const ReceivedFrame &frame) : ExtFrame(frame) {}

public:
    uint8_t type() const override { return 2; }
    virtual uint16_t classID() const = 0;
    void fill(OutBuffer &buffer) const override
    {
        ExtFrame::fill(buffer);
        buffer.add(classID());
    }
};

} // namespace AMQP
