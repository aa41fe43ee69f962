/*
 * Carries the queue's name and two 32-bit counts back from a declaration. The decoding constructor
 * reads them in wire order, and fill writes them in that same order. process, defined in the
 * source file, passes them on to the channel.
 */
#pragma once
#include "amqp/queueframe.h"
#include "amqp/stringfield.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Queue method 11, received from the broker.
class QueueDeclareOKFrame : public QueueFrame
{
    // Must stay ahead of the counts: members are initialised in declaration order, and each one
    // reads the next octets of the frame.
    ShortString _name;
    int32_t _messageCount;
    int32_t _consumerCount;

public:
    // For "jobs" the size is 4 + 1 + 4 + 4 = 13, where the 1 is the name's length octet.
    QueueDeclareOKFrame(uint16_t channel, std::string_view name, int32_t messageCount, int32_t consumerCount)
        : QueueFrame(channel, static_cast<uint32_t>(std::min<size_t>(name.size(), 255) + 1 + 4 + 4)), _name(name),
          _messageCount(messageCount), _consumerCount(consumerCount)
    {
    }
    explicit QueueDeclareOKFrame(ReceivedFrame &frame)
        : QueueFrame(frame), _name(frame), _messageCount(frame.nextInt32()), _consumerCount(frame.nextInt32())
    {
    }

    uint16_t methodID() const override { return 11; }
    const std::string &name() const { return _name.value(); }
    int32_t messageCount() const { return _messageCount; }
    int32_t consumerCount() const { return _consumerCount; }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        _name.fill(buffer);
        buffer.add(_messageCount);
        buffer.add(_consumerCount);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
