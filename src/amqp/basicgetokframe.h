#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 71, received from the broker.
class BasicGetOKFrame : public BasicFrame
{
    uint64_t _deliveryTag;
    BooleanSet _bits;
    ShortString _exchange;
    ShortString _routingKey;
    uint32_t _messageCount;

public:
    BasicGetOKFrame(uint16_t channel, uint64_t deliveryTag, bool redelivered, std::string_view exchange,
                    std::string_view routingKey, uint32_t messageCount)
        : BasicFrame(channel, static_cast<uint32_t>(8 + 1 + std::min<size_t>(exchange.size(), 255) + 1 +
                                                    std::min<size_t>(routingKey.size(), 255) + 1 + 4)),
          _deliveryTag(deliveryTag), _bits(redelivered), _exchange(exchange), _routingKey(routingKey),
          _messageCount(messageCount)
    {
    }
    explicit BasicGetOKFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _deliveryTag(frame.nextUint64()), _bits(frame), _exchange(frame), _routingKey(frame),
          _messageCount(frame.nextUint32())
    {
    }

    uint16_t methodID() const override { return 71; }
    uint64_t deliveryTag() const { return _deliveryTag; }
    bool redelivered() const { return _bits.get(0); }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    uint32_t messageCount() const { return _messageCount; }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_deliveryTag);
        _bits.fill(buffer);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
        buffer.add(_messageCount);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
