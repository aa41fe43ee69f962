/*
 * Represents the broker's confirmation of a commit, a method without arguments that adds only its
 * number to the base encoding.
 */
#pragma once
#include "amqp/channelimpl.h"
#include "amqp/transactionframe.h"

namespace AMQP
{

/// Transaction method 21, received from the broker.
class TransactionCommitOKFrame : public TransactionFrame
{

public:
    explicit TransactionCommitOKFrame(uint16_t channel) : TransactionFrame(channel, static_cast<uint32_t>(0)) {}
    explicit TransactionCommitOKFrame(ReceivedFrame &frame) : TransactionFrame(frame) {}

    uint16_t methodID() const override { return 21; }
    void fill(OutBuffer &buffer) const override { TransactionFrame::fill(buffer); }
    // The channel number from the frame selects whom the answer is for; the handler's result is
    // returned unchanged.
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
