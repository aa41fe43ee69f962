#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 21, decoded only: its arrival is a protocol error.
class ConnectionSecureOKFrame : public ConnectionFrame
{
    LongString _response;

public:
    explicit ConnectionSecureOKFrame(std::string_view response)
        : ConnectionFrame(static_cast<uint32_t>(response.size() + 4)), _response(response)
    {
    }
    explicit ConnectionSecureOKFrame(ReceivedFrame &frame) : ConnectionFrame(frame), _response(frame) {}

    uint16_t methodID() const override { return 21; }
    const std::string &response() const { return _response.value(); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _response.fill(buffer);
    }
};

} // namespace AMQP
