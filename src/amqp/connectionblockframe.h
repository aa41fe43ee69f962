/*
 * Carries connection.blocked, whose only field is the reason as a short string.
 */
#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 60, received from the broker.
class ConnectionBlockFrame : public ConnectionFrame
{
    ShortString _reason;

public:
    // A short string has one length octet and at most 255 octets of text, so the size is capped: a
    // reason of 5 octets counts as 6, one of 300 as 256.
    explicit ConnectionBlockFrame(std::string_view reason)
        : ConnectionFrame(static_cast<uint32_t>(std::min<size_t>(reason.size(), 255) + 1)), _reason(reason)
    {
    }
    explicit ConnectionBlockFrame(ReceivedFrame &frame) : ConnectionFrame(frame), _reason(frame) {}

    uint16_t methodID() const override { return 60; }
    const std::string &reason() const { return _reason.value(); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _reason.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
