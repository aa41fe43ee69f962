#pragma once
#include "amqp/basicframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 21, received from the broker.
class BasicConsumeOKFrame : public BasicFrame
{
    ShortString _consumerTag;

public:
    BasicConsumeOKFrame(uint16_t channel, std::string_view consumerTag)
        : BasicFrame(channel, static_cast<uint32_t>(std::min<size_t>(consumerTag.size(), 255) + 1)),
          _consumerTag(consumerTag)
    {
    }
    explicit BasicConsumeOKFrame(ReceivedFrame &frame) : BasicFrame(frame), _consumerTag(frame) {}

    uint16_t methodID() const override { return 21; }
    const std::string &consumerTag() const { return _consumerTag.value(); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _consumerTag.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
