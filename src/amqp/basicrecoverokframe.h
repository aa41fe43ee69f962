#pragma once
#include "amqp/basicframe.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

/// Basic method 111, received from the broker.
class BasicRecoverOKFrame : public BasicFrame
{

public:
    explicit BasicRecoverOKFrame(uint16_t channel) : BasicFrame(channel, static_cast<uint32_t>(0)) {}
    explicit BasicRecoverOKFrame(ReceivedFrame &frame) : BasicFrame(frame) {}

    uint16_t methodID() const override { return 111; }
    void fill(OutBuffer &buffer) const override { BasicFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
