/*
 * Holds the broker's confirmation that a channel is open, with one long string as its only field.
 */
#pragma once
#include "amqp/channelframe.h"
#include "amqp/stringfield.h"

namespace AMQP
{

/// Channel method 11, received from the broker.
class ChannelOpenOKFrame : public ChannelFrame
{
    LongString _reserved1;

public:
    // An empty long string still takes its four length octets, hence the size of 4.
    explicit ChannelOpenOKFrame(uint16_t channel) : ChannelFrame(channel, static_cast<uint32_t>(4)), _reserved1("") {}
    explicit ChannelOpenOKFrame(ReceivedFrame &frame) : ChannelFrame(frame), _reserved1(frame) {}

    uint16_t methodID() const override { return 11; }
    void fill(OutBuffer &buffer) const override
    {
        ChannelFrame::fill(buffer);
        _reserved1.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
