#pragma once
#include "amqp/basicframe.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

/// Basic method 11, received from the broker.
class BasicQosOKFrame : public BasicFrame
{

public:
    explicit BasicQosOKFrame(uint16_t channel) : BasicFrame(channel, static_cast<uint32_t>(0)) {}
    explicit BasicQosOKFrame(ReceivedFrame &frame) : BasicFrame(frame) {}

    uint16_t methodID() const override { return 11; }
    void fill(OutBuffer &buffer) const override { BasicFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
