/*
 * Represents the broker's confirmation of a rollback, a method without arguments that adds only
 * its number to the base encoding.
 */
#pragma once
#include "amqp/channelimpl.h"
#include "amqp/transactionframe.h"

namespace AMQP
{

/// Transaction method 31, received from the broker.
class TransactionRollbackOKFrame : public TransactionFrame
{

public:
    explicit TransactionRollbackOKFrame(uint16_t channel) : TransactionFrame(channel, static_cast<uint32_t>(0)) {}
    explicit TransactionRollbackOKFrame(ReceivedFrame &frame) : TransactionFrame(frame) {}

    uint16_t methodID() const override { return 31; }
    void fill(OutBuffer &buffer) const override { TransactionFrame::fill(buffer); }
    // Handled like the other transaction confirmations: the shared answer handler gets the channel
    // number and decides the result.
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP
