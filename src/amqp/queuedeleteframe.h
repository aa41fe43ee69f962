/*
 * Holds the arguments of a queue deletion and converts them to and from their wire form. The size
 * given to the base class has to equal what fill writes after the ids. The decoding constructor
 * takes the fields in the same order.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/queueframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Queue method 40, sent by this client.
class QueueDeleteFrame : public QueueFrame
{
    // Declared in wire order, because the decoding constructor reads in declaration order.
    int16_t _reserved1;
    ShortString _name;
    BooleanSet _bits;

public:
    // The three flags share one octet, so "jobs" gives 2 + 4 + 1 + 1 = 8.
    QueueDeleteFrame(uint16_t channel, std::string_view name, bool ifUnused, bool ifEmpty, bool noWait)
        : QueueFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 + 1)), _reserved1(0),
          _name(name), _bits(ifUnused, ifEmpty, noWait)
    {
    }
    explicit QueueDeleteFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _reserved1(frame.nextInt16()), _name(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 40; }
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    // Bit numbers repeat the order of the flags given to _bits in the constructor.
    bool ifUnused() const { return _bits.get(0); }
    bool ifEmpty() const { return _bits.get(1); }
    bool noWait() const { return _bits.get(2); }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
