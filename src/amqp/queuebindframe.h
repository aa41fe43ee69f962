/*
 * Holds the arguments of a queue binding and converts them to and from their wire form. The
 * sending constructor works out the argument size before anything is written, while the decoding
 * constructor consumes the same fields from a received frame. Size, member order and fill must
 * agree, so a change to one field touches all three.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/queueframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Queue method 20, sent by this client.
class QueueBindFrame : public QueueFrame
{
    // Members are initialised in declaration order, so this order is also the order in which the
    // decoding constructor reads the frame.
    uint16_t _reserved1;
    ShortString _name;
    ShortString _exchange;
    ShortString _routingKey;
    BooleanSet _bits;
    Table _arguments;

public:
    // Each name counts at most 255 octets, the most its one-octet length can state, plus 1 for
    // that length. With "q", "ex" and "rk" the sum is 2 + 2 + 3 + 3 + 1 for the flags, so 11 plus
    // the table; MethodFrame adds 4 for the ids.
    QueueBindFrame(uint16_t channel, std::string_view name, std::string_view exchange, std::string_view routingKey,
                   bool noWait, const Table &arguments)
        : QueueFrame(channel, static_cast<uint32_t>(
                                  2 + std::min<size_t>(name.size(), 255) + 1 + std::min<size_t>(exchange.size(), 255) +
                                  1 + std::min<size_t>(routingKey.size(), 255) + 1 + 1 + arguments.size())),
          _reserved1(0), _name(name), _exchange(exchange), _routingKey(routingKey), _bits(noWait), _arguments(arguments)
    {
    }
    explicit QueueBindFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _reserved1(frame.nextUint16()), _name(frame), _exchange(frame), _routingKey(frame),
          _bits(frame), _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 20; }
    // With noWait set no reply is expected, so the frame does not count as synchronous.
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    bool noWait() const { return _bits.get(0); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
        _bits.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP
