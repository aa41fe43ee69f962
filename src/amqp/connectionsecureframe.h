#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 20, decoded only: its arrival is a protocol error.
class ConnectionSecureFrame : public ConnectionFrame
{
    LongString _challenge;

public:
    explicit ConnectionSecureFrame(std::string_view challenge)
        : ConnectionFrame(static_cast<uint32_t>(challenge.size() + 4)), _challenge(challenge)
    {
    }
    explicit ConnectionSecureFrame(ReceivedFrame &frame) : ConnectionFrame(frame), _challenge(frame) {}

    uint16_t methodID() const override { return 20; }
    const std::string &challenge() const { return _challenge.value(); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _challenge.fill(buffer);
    }
};

} // namespace AMQP
