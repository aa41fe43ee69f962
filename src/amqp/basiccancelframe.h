#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 30, sent and received.
class BasicCancelFrame : public BasicFrame
{
    ShortString _consumerTag;
    BooleanSet _bits;

public:
    BasicCancelFrame(uint16_t channel, std::string_view consumerTag, bool noWait)
        : BasicFrame(channel, static_cast<uint32_t>(std::min<size_t>(consumerTag.size(), 255) + 1 + 1)),
          _consumerTag(consumerTag), _bits(noWait)
    {
    }
    explicit BasicCancelFrame(ReceivedFrame &frame) : BasicFrame(frame), _consumerTag(frame), _bits(frame) {}

    uint16_t methodID() const override { return 30; }
    bool synchronous() const override { return !noWait(); }
    const std::string &consumerTag() const { return _consumerTag.value(); }
    bool noWait() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _consumerTag.fill(buffer);
        _bits.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
