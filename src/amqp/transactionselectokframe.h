/*
 * Represents the broker's confirmation that a channel is transactional, a method without arguments
 * that adds only its number to the base encoding.
 */
#pragma once
#include "amqp/channelimpl.h"
#include "amqp/transactionframe.h"

namespace AMQP
{

/// Transaction method 11, received from the broker.
class TransactionSelectOKFrame : public TransactionFrame
{

public:
    explicit TransactionSelectOKFrame(uint16_t channel) : TransactionFrame(channel, static_cast<uint32_t>(0)) {}
    explicit TransactionSelectOKFrame(ReceivedFrame &frame) : TransactionFrame(frame) {}

    uint16_t methodID() const override { return 11; }
    void fill(OutBuffer &buffer) const override { TransactionFrame::fill(buffer); }
    // The shared answer handler gets only the connection and channel number, as the frame carries
    // nothing else to pass on.
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
