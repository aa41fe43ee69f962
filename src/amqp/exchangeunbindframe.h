#pragma once
#include "amqp/booleanset.h"
#include "amqp/exchangeframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Exchange method 40, sent by this client.
class ExchangeUnbindFrame : public ExchangeFrame
{
    uint16_t _reserved1;
    ShortString _destination;
    ShortString _source;
    ShortString _routingKey;
    BooleanSet _bits;
    Table _arguments;

public:
    ExchangeUnbindFrame(uint16_t channel, std::string_view destination, std::string_view source,
                        std::string_view routingKey, bool noWait, const Table &arguments)
        : ExchangeFrame(channel,
                        static_cast<uint32_t>(2 + std::min<size_t>(destination.size(), 255) + 1 +
                                              std::min<size_t>(source.size(), 255) + 1 +
                                              std::min<size_t>(routingKey.size(), 255) + 1 + 1 + arguments.size())),
          _reserved1(0), _destination(destination), _source(source), _routingKey(routingKey), _bits(noWait),
          _arguments(arguments)
    {
    }
    explicit ExchangeUnbindFrame(ReceivedFrame &frame)
        : ExchangeFrame(frame), _reserved1(frame.nextUint16()), _destination(frame), _source(frame), _routingKey(frame),
          _bits(frame), _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 40; }
    bool synchronous() const override { return !noWait(); }
    const std::string &destination() const { return _destination.value(); }
    const std::string &source() const { return _source.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    bool noWait() const { return _bits.get(0); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        ExchangeFrame::fill(buffer);
        buffer.add(_reserved1);
        _destination.fill(buffer);
        _source.fill(buffer);
        _routingKey.fill(buffer);
        _bits.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP
