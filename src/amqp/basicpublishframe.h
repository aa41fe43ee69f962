#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 40, sent by this client.
class BasicPublishFrame : public BasicFrame
{
    int16_t _reserved1;
    ShortString _exchange;
    ShortString _routingKey;
    BooleanSet _bits;

public:
    BasicPublishFrame(uint16_t channel, std::string_view exchange, std::string_view routingKey, bool mandatory,
                      bool immediate)
        : BasicFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(exchange.size(), 255) + 1 +
                                                    std::min<size_t>(routingKey.size(), 255) + 1 + 1)),
          _reserved1(0), _exchange(exchange), _routingKey(routingKey), _bits(mandatory, immediate)
    {
    }
    explicit BasicPublishFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _reserved1(frame.nextInt16()), _exchange(frame), _routingKey(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 40; }
    bool synchronous() const override { return false; }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    bool mandatory() const { return _bits.get(0); }
    bool immediate() const { return _bits.get(1); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_reserved1);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
