#pragma once
#include "amqp/basicframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 31, received from the broker.
class BasicCancelOKFrame : public BasicFrame
{
    ShortString _consumerTag;

public:
    BasicCancelOKFrame(uint16_t channel, std::string_view consumerTag)
        : BasicFrame(channel, static_cast<uint32_t>(std::min<size_t>(consumerTag.size(), 255) + 1)),
          _consumerTag(consumerTag)
    {
    }
    explicit BasicCancelOKFrame(ReceivedFrame &frame) : BasicFrame(frame), _consumerTag(frame) {}

    uint16_t methodID() const override { return 31; }
    const std::string &consumerTag() const { return _consumerTag.value(); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _consumerTag.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
