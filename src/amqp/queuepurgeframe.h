/*
 * Holds the arguments of a queue purge and converts them to and from their wire form. The sending
 * constructor computes the size that fill must then produce. The decoding constructor reads the
 * same fields in the same order.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/queueframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Queue method 30, sent by this client.
class QueuePurgeFrame : public QueueFrame
{
    // Declaration order is the order of the reads in the decoding constructor.
    int16_t _reserved1;
    ShortString _name;
    BooleanSet _bits;

public:
    // noWait takes a whole octet even as the only flag: "jobs" gives 2 + 4 + 1 + 1 = 8.
    QueuePurgeFrame(uint16_t channel, std::string_view name, bool noWait)
        : QueueFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 + 1)), _reserved1(0),
          _name(name), _bits(noWait)
    {
    }
    explicit QueuePurgeFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _reserved1(frame.nextInt16()), _name(frame), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 30; }
    // With noWait set no reply is expected.
    bool synchronous() const override { return !noWait(); }
    const std::string &name() const { return _name.value(); }
    bool noWait() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _bits.fill(buffer);
    }
};

} // namespace AMQP
