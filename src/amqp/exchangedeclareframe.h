#pragma once
#include "amqp/booleanset.h"
#include "amqp/exchangeframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Exchange method 10, sent by this client.
class ExchangeDeclareFrame : public ExchangeFrame
{
    uint16_t _reserved1;
    ShortString _name;
    ShortString _exchangeType;
    BooleanSet _bits;
    Table _arguments;

public:
    ExchangeDeclareFrame(uint16_t channel, std::string_view name, std::string_view exchangeType, bool passive,
                         bool durable, bool autoDelete, bool internal, bool noWait, const Table &arguments)
        : ExchangeFrame(channel,
                        static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 +
                                              std::min<size_t>(exchangeType.size(), 255) + 1 + 1 + arguments.size())),
          _reserved1(0), _name(name), _exchangeType(exchangeType),
          _bits(passive, durable, autoDelete, internal, noWait), _arguments(arguments)
    {
    }
    explicit ExchangeDeclareFrame(ReceivedFrame &frame)
        : ExchangeFrame(frame), _reserved1(frame.nextUint16()), _name(frame), _exchangeType(frame), _bits(frame),
          _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 10; }
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    const std::string &exchangeType() const { return _exchangeType.value(); }
    bool passive() const { return _bits.get(0); }
    bool durable() const { return _bits.get(1); }
    bool autoDelete() const { return _bits.get(2); }
    bool internal() const { return _bits.get(3); }
    bool noWait() const { return _bits.get(4); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        ExchangeFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _exchangeType.fill(buffer);
        _bits.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP
