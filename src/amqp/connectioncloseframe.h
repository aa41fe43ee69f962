/*
 * Carries connection.close in both directions: a reply code, a text and the class and method that
 * caused the failure. A received one is answered and reported by process.
 */
#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 50, sent and received.
class ConnectionCloseFrame : public ConnectionFrame
{
    uint16_t _replyCode;
    ShortString _text;
    uint16_t _failingClass;
    uint16_t _failingMethod;

public:
    // The size adds up the fields in wire order, with the text capped at 255 octets: a text of 3
    // gives 2 + 3 + 1 + 2 + 2 = 10.
    ConnectionCloseFrame(uint16_t replyCode, std::string_view text, uint16_t failingClass, uint16_t failingMethod)
        : ConnectionFrame(static_cast<uint32_t>(2 + std::min<size_t>(text.size(), 255) + 1 + 2 + 2)),
          _replyCode(replyCode), _text(text), _failingClass(failingClass), _failingMethod(failingMethod)
    {
    }
    // Each initializer reads on from where the last one stopped. Members are initialized in
    // declaration order, so that order has to match the wire.
    explicit ConnectionCloseFrame(ReceivedFrame &frame)
        : ConnectionFrame(frame), _replyCode(frame.nextUint16()), _text(frame), _failingClass(frame.nextUint16()),
          _failingMethod(frame.nextUint16())
    {
    }

    uint16_t methodID() const override { return 50; }
    bool partOfShutdown() const override { return true; }
    uint16_t replyCode() const { return _replyCode; }
    const std::string &text() const { return _text.value(); }
    uint16_t failingClass() const { return _failingClass; }
    uint16_t failingMethod() const { return _failingMethod; }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        buffer.add(_replyCode);
        _text.fill(buffer);
        buffer.add(_failingClass);
        buffer.add(_failingMethod);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
