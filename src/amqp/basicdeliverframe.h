#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 60, received from the broker.
class BasicDeliverFrame : public BasicFrame
{
    ShortString _consumerTag;
    uint64_t _deliveryTag;
    BooleanSet _bits;
    ShortString _exchange;
    ShortString _routingKey;

public:
    BasicDeliverFrame(uint16_t channel, std::string_view consumerTag, uint64_t deliveryTag, bool redelivered,
                      std::string_view exchange, std::string_view routingKey)
        : BasicFrame(channel, static_cast<uint32_t>(std::min<size_t>(consumerTag.size(), 255) + 1 + 8 + 1 +
                                                    std::min<size_t>(exchange.size(), 255) + 1 +
                                                    std::min<size_t>(routingKey.size(), 255) + 1)),
          _consumerTag(consumerTag), _deliveryTag(deliveryTag), _bits(redelivered), _exchange(exchange),
          _routingKey(routingKey)
    {
    }
    explicit BasicDeliverFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _consumerTag(frame), _deliveryTag(frame.nextUint64()), _bits(frame), _exchange(frame),
          _routingKey(frame)
    {
    }

    uint16_t methodID() const override { return 60; }
    const std::string &consumerTag() const { return _consumerTag.value(); }
    uint64_t deliveryTag() const { return _deliveryTag; }
    bool redelivered() const { return _bits.get(0); }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        _consumerTag.fill(buffer);
        buffer.add(_deliveryTag);
        _bits.fill(buffer);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
