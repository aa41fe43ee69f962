/*
 * Holds the arguments that undo a queue binding and converts them to and from their wire form.
 * Unlike the bind frame it has no flags octet, so it offers no noWait and keeps the synchronous
 * answer of MethodFrame, which is true. The size computed in the sending constructor must match
 * what fill writes.
 */
#pragma once
#include "amqp/queueframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Queue method 50, sent by this client.
class QueueUnbindFrame : public QueueFrame
{
    // Members are initialised in declaration order, so moving one changes which octets of a
    // received frame it takes.
    int16_t _reserved1;
    ShortString _name;
    ShortString _exchange;
    ShortString _routingKey;
    Table _arguments;

public:
    // With "q", "ex" and "rk" the size is 2 + 2 + 3 + 3, so 10 plus the table, one less than for
    // the same bind.
    QueueUnbindFrame(uint16_t channel, std::string_view name, std::string_view exchange, std::string_view routingKey,
                     const Table &arguments)
        : QueueFrame(channel, static_cast<uint32_t>(2 + std::min<size_t>(name.size(), 255) + 1 +
                                                    std::min<size_t>(exchange.size(), 255) + 1 +
                                                    std::min<size_t>(routingKey.size(), 255) + 1 + arguments.size())),
          _reserved1(0), _name(name), _exchange(exchange), _routingKey(routingKey), _arguments(arguments)
    {
    }
    explicit QueueUnbindFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _reserved1(frame.nextInt16()), _name(frame), _exchange(frame), _routingKey(frame),
          _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 50; }
    const std::string &name() const { return _name.value(); }
    const std::string &exchange() const { return _exchange.value(); }
    const std::string &routingKey() const { return _routingKey.value(); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        // The ids have to go out first, then the arguments in the order in which the decoding
        // constructor reads them.
        QueueFrame::fill(buffer);
        buffer.add(_reserved1);
        _name.fill(buffer);
        _exchange.fill(buffer);
        _routingKey.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP
