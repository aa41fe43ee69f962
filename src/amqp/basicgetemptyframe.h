#pragma once
#include "amqp/basicframe.h"
#include "amqp/channelimpl.h"
#include "amqp/stringfield.h"

namespace AMQP
{

/// Basic method 72, received from the broker.
class BasicGetEmptyFrame : public BasicFrame
{
    ShortString _reserved1;

public:
    explicit BasicGetEmptyFrame(uint16_t channel) : BasicFrame(channel, static_cast<uint32_t>(1)), _reserved1("") {}
    explicit BasicGetEmptyFrame(ReceivedFrame &frame) : BasicFrame(frame), _reserved1(frame) {}

    uint16_t methodID() const override { return 72; }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _reserved1.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
