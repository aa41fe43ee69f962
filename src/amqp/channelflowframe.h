#pragma once
#include "amqp/booleanset.h"
#include "amqp/channelframe.h"

namespace AMQP
{

/// Channel method 20, sent by this client.
class ChannelFlowFrame : public ChannelFrame
{
    BooleanSet _bits;

public:
    ChannelFlowFrame(uint16_t channel, bool active) : ChannelFrame(channel, static_cast<uint32_t>(1)), _bits(active) {}
    explicit ChannelFlowFrame(ReceivedFrame &frame) : ChannelFrame(frame), _bits(frame) {}

    uint16_t methodID() const override { return 20; }
    bool active() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        ChannelFrame::fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
