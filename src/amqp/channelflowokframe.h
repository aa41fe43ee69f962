/*
 * Carries the broker's answer to a channel.flow request, a single flag bit, and settles the
 * channel's oldest pending result when it arrives.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/channelframe.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

/// Channel method 21, received from the broker.
class ChannelFlowOKFrame : public ChannelFrame
{
    BooleanSet _bits;

public:
    ChannelFlowOKFrame(uint16_t channel, bool active) : ChannelFrame(channel, static_cast<uint32_t>(1)), _bits(active)
    {
    }
    explicit ChannelFlowOKFrame(ReceivedFrame &frame) : ChannelFrame(frame), _bits(frame) {}

    uint16_t methodID() const override { return 21; }
    bool active() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        ChannelFrame::fill(buffer);
        _bits.fill(buffer);
    }
    // The result is answered without arguments, so the active bit is not passed on; false means
    // that no channel has this id.
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
