/*
 * Asks the broker for publisher confirms on a channel, with one octet of flags whose first bit is
 * no-wait.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/confirmframe.h"

namespace AMQP
{

/// Confirm method 10, sent by this client.
class ConfirmSelectFrame : public ConfirmFrame
{
    BooleanSet _bits;

public:
    ConfirmSelectFrame(uint16_t channel, bool noWait) : ConfirmFrame(channel, static_cast<uint32_t>(1)), _bits(noWait)
    {
    }
    explicit ConfirmSelectFrame(ReceivedFrame &frame) : ConfirmFrame(frame), _bits(frame) {}

    uint16_t methodID() const override { return 10; }
    // Without no-wait a reply is due, so the channel holds later frames back until it arrives.
    bool synchronous() const override { return !noWait(); }
    bool noWait() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        ConfirmFrame::fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
