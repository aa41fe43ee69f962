/*
 * Holds the arguments of a queue declaration and converts them to and from their wire form. The
 * size is computed in the sending constructor, before fill runs, and has to match what fill
 * writes. The decoding constructor reads the same fields in the same order.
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

/// Queue method 10, sent by this client.
class QueueDeclareFrame : public QueueFrame
{
    // Declaration order sets the order of the reads in the decoding constructor, so it must follow
    // the wire.
    int16_t _reserved1;
    ShortString _name;
    BooleanSet _bits;
    Table _arguments;

public:
    // The five flags share one octet. For the name "jobs" the size is 2 + 4 + 1 + 1, so 8 plus the
    // table.
    QueueDeclareFrame(uint16_t channel, std::string_view name, bool passive, bool durable, bool exclusive,
                      bool autoDelete, bool noWait, const Table &arguments)
        : QueueFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 + 1 + arguments.size())),
          _reserved1(0), _name(name), _bits(passive, durable, exclusive, autoDelete, noWait), _arguments(arguments)
    {
    }
    explicit QueueDeclareFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _reserved1(frame.nextInt16()), _name(frame), _bits(frame), _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 10; }
    // A declaration sent with noWait gets no reply to wait for.
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    // Bit numbers follow the order of the flags given to _bits in the constructor, from passive at
    // 0 to noWait at 4.
    bool passive() const { return _bits.get(0); }
    bool durable() const { return _bits.get(1); }
    bool exclusive() const { return _bits.get(2); }
    bool autoDelete() const { return _bits.get(3); }
    bool noWait() const { return _bits.get(4); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _bits.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP
