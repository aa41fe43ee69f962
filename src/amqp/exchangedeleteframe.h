#pragma once
#include "amqp/booleanset.h"
#include "amqp/exchangeframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Exchange method 20, sent by this client.
class ExchangeDeleteFrame : public ExchangeFrame
{
    uint16_t _reserved1;
    ShortString _name;
    BooleanSet _bits;

public:
    ExchangeDeleteFrame(uint16_t channel, std::string_view name, bool ifUnused, bool noWait)
        : ExchangeFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 + 1)), _reserved1(0),
          _name(name), _bits(ifUnused, noWait)
    {
    }
    explicit ExchangeDeleteFrame(ReceivedFrame &frame)
        : ExchangeFrame(frame), _reserved1(frame.nextUint16()), _name(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 20; }
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    bool ifUnused() const { return _bits.get(0); }
    bool noWait() const { return _bits.get(1); }
    void fill(OutBuffer &buffer) const override
    {
        ExchangeFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
