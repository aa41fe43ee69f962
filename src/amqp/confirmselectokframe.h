/*
 * Receives the broker's agreement to publisher confirms and settles the channel's oldest pending
 * result with it.
 */
#pragma once
#include "amqp/channelimpl.h"
#include "amqp/confirmframe.h"

namespace AMQP
{

/// Confirm method 11, received from the broker.
class ConfirmSelectOKFrame : public ConfirmFrame
{

public:
    // The size is 0 because the method has no fields of its own.
    explicit ConfirmSelectOKFrame(uint16_t channel) : ConfirmFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ConfirmSelectOKFrame(ReceivedFrame &frame) : ConfirmFrame(frame) {}

    uint16_t methodID() const override { return 11; }
    void fill(OutBuffer &buffer) const override { ConfirmFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
