#pragma once
#include "amqp/channelframe.h"

namespace AMQP
{

/// Channel method 41, sent and received.
class ChannelCloseOKFrame : public ChannelFrame
{

public:
    explicit ChannelCloseOKFrame(uint16_t channel) : ChannelFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ChannelCloseOKFrame(ReceivedFrame &frame) : ChannelFrame(frame) {}

    uint16_t methodID() const override { return 41; }
    void fill(OutBuffer &buffer) const override { ChannelFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
