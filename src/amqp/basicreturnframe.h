#pragma once
#include "amqp/basicframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 50, received from the broker.
class BasicReturnFrame : public BasicFrame
{
    int16_t _replyCode;
    ShortString _replyText;
    ShortString _exchange;
    ShortString _routingKey;

public:
    BasicReturnFrame(uint16_t channel, int16_t replyCode, std::string_view replyText, std::string_view exchange,
                     std::string_view routingKey)
        : BasicFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(replyText.size(), 255) + 1 +
                                                    std::min<size_t>(exchange.size(), 255) + 1 +
                                                    std::min<size_t>(routingKey.size(), 255) + 1)),
          _replyCode(replyCode), _replyText(replyText), _exchange(exchange), _routingKey(routingKey)
    {
    }
    explicit BasicReturnFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _replyCode(frame.nextInt16()), _replyText(frame), _exchange(frame), _routingKey(frame)
    {
    }

    uint16_t methodID() const override { return 50; }
    int16_t replyCode() const { return _replyCode; }
    const std::string &replyText() const { return _replyText.value(); }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_replyCode);
        _replyText.fill(buffer);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
