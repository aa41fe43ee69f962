/*
 * Builds the request that opens a channel: the method header followed by one empty short string.
 */
#pragma once
#include "amqp/channelframe.h"
#include "amqp/stringfield.h"

namespace AMQP
{

/// Channel method 10, sent by this client.
class ChannelOpenFrame : public ChannelFrame
{
    ShortString _reserved1;

public:
    // The size of 1 is the length octet, which an empty short string still needs.
    explicit ChannelOpenFrame(uint16_t channel) : ChannelFrame(channel, static_cast<uint32_t>(1)), _reserved1("") {}
    explicit ChannelOpenFrame(ReceivedFrame &frame) : ChannelFrame(frame), _reserved1(frame) {}

    uint16_t methodID() const override { return 10; }
    void fill(OutBuffer &buffer) const override
    {
        ChannelFrame::fill(buffer);
        _reserved1.fill(buffer);
    }
};

} // namespace AMQP
