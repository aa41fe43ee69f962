#pragma once
#include "amqp/channelframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Channel method 40, sent and received.
class ChannelCloseFrame : public ChannelFrame
{
    int16_t _replyCode;
    ShortString _text;
    int16_t _failingClass;
    int16_t _failingMethod;

public:
    ChannelCloseFrame(uint16_t channel, int16_t replyCode, std::string_view text, int16_t failingClass,
                      int16_t failingMethod)
        : ChannelFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(text.size(), 255) + 1 + 2 + 2)),
          _replyCode(replyCode), _text(text), _failingClass(failingClass), _failingMethod(failingMethod)
    {
    }
    explicit ChannelCloseFrame(ReceivedFrame &frame)
        : ChannelFrame(frame), _replyCode(frame.nextInt16()), _text(frame), _failingClass(frame.nextInt16()),
          _failingMethod(frame.nextInt16())
    {
    }

    uint16_t methodID() const override { return 40; }
    int16_t replyCode() const { return _replyCode; }
    const std::string &text() const { return _text.value(); }
    int16_t failingClass() const { return _failingClass; }
    int16_t failingMethod() const { return _failingMethod; }
    void fill(OutBuffer &buffer) const override
    {
        ChannelFrame::fill(buffer);
        buffer.add(_replyCode);
        _text.fill(buffer);
        buffer.add(_failingClass);
        buffer.add(_failingMethod);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
