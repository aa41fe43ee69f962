/*
 * Represents the request to commit a channel's transaction, which adds only its method number to
 * what the base class encodes.
 */
#pragma once
#include "amqp/transactionframe.h"

namespace AMQP
{

/// Transaction method 20, sent by this client.
class TransactionCommitFrame : public TransactionFrame
{

public:
    // The method has no arguments, hence the size of 0.
    explicit TransactionCommitFrame(uint16_t channel) : TransactionFrame(channel, static_cast<uint32_t>(0)) {}
    explicit TransactionCommitFrame(ReceivedFrame &frame) : TransactionFrame(frame) {}

    uint16_t methodID() const override { return 20; }
    void fill(OutBuffer &buffer) const override { TransactionFrame::fill(buffer); }
};

} // namespace AMQP
