#pragma once
#include "amqp/booleanset.h"
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 40, sent by this client.
class ConnectionOpenFrame : public ConnectionFrame
{
    ShortString _vhost;
    ShortString _reserved1;
    BooleanSet _bits;

public:
    ConnectionOpenFrame(std::string_view vhost, bool insist)
        : ConnectionFrame(static_cast<uint32_t>(std::min<size_t>(vhost.size(), 255) + 1 + 1 + 1)), _vhost(vhost),
          _reserved1(""), _bits(insist)
    {
    }
    explicit ConnectionOpenFrame(ReceivedFrame &frame)
        : ConnectionFrame(frame), _vhost(frame), _reserved1(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 40; }
    bool partOfHandshake() const override { return true; }
    const std::string &vhost() const { return _vhost.value(); }
    bool insist() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _vhost.fill(buffer);
        _reserved1.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
