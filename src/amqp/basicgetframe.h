#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 70, sent by this client.
class BasicGetFrame : public BasicFrame
{
    uint16_t _reserved1;
    ShortString _queueName;
    BooleanSet _bits;

public:
    BasicGetFrame(uint16_t channel, std::string_view queueName, bool noAck)
        : BasicFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(queueName.size(), 255) + 1 + 1)),
          _reserved1(0), _queueName(queueName), _bits(noAck)
    {
    }
    explicit BasicGetFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _reserved1(frame.nextUint16()), _queueName(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 70; }
    const std::string &queueName() const { return _queueName.value(); }
    bool noAck() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_reserved1);
        _queueName.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
