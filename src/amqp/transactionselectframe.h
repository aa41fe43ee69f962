/*
 * Represents the request to make a channel transactional, which adds only its method number to
 * what the base class encodes.
 */
#pragma once
#include "amqp/transactionframe.h"

namespace AMQP
{

/// Transaction method 10, sent by this client.
class TransactionSelectFrame : public TransactionFrame
{

public:
    // The method has no arguments, hence the size of 0.
    explicit TransactionSelectFrame(uint16_t channel) : TransactionFrame(channel, static_cast<uint32_t>(0)) {}
    explicit TransactionSelectFrame(ReceivedFrame &frame) : TransactionFrame(frame) {}

    uint16_t methodID() const override { return 10; }
    void fill(OutBuffer &buffer) const override { TransactionFrame::fill(buffer); }
};

} // namespace AMQP
