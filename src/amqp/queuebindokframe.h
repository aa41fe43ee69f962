/*
 * A reply without arguments: only the ids are encoded, and process hands the connection and
 * channel number to ChannelImpl::answer and returns its result.
 */
#pragma once
#include "amqp/channelimpl.h"
#include "amqp/queueframe.h"

namespace AMQP
{

/// Queue method 21, received from the broker.
class QueueBindOKFrame : public QueueFrame
{

public:
    // Size 0 stands for no arguments; MethodFrame still adds its 4.
    explicit QueueBindOKFrame(uint16_t channel) : QueueFrame(channel, static_cast<uint32_t>(0)) {}
    explicit QueueBindOKFrame(ReceivedFrame &frame) : QueueFrame(frame) {}

    uint16_t methodID() const override { return 21; }
    void fill(OutBuffer &buffer) const override { QueueFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
