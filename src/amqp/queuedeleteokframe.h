/*
 * Carries a single 32-bit message count, which process, defined in the source file, passes to the
 * channel as an unsigned value.
 */
#pragma once
#include "amqp/queueframe.h"

namespace AMQP
{

/// Queue method 41, received from the broker.
class QueueDeleteOKFrame : public QueueFrame
{
    int32_t _messageCount;

public:
    // The 4 is the count itself; with the 4 that MethodFrame adds for the ids, ExtFrame is given
    // 8.
    QueueDeleteOKFrame(uint16_t channel, int32_t messageCount)
        : QueueFrame(channel, static_cast<uint32_t>(4)), _messageCount(messageCount)
    {
    }
    explicit QueueDeleteOKFrame(ReceivedFrame &frame) : QueueFrame(frame), _messageCount(frame.nextInt32()) {}

    uint16_t methodID() const override { return 41; }
    int32_t messageCount() const { return _messageCount; }
    void fill(OutBuffer &buffer) const override
    {
        QueueFrame::fill(buffer);
        buffer.add(_messageCount);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
