/*
 * Defines frame type 8, sent on channel 0 without payload, so it takes 0 + 7 + 1 = 8 octets.
 */
#pragma once
#include "amqp/extframe.h"

namespace AMQP
{

class HeartbeatFrame : public ExtFrame
{
public:
    HeartbeatFrame() : ExtFrame(0, 0) {}
    explicit HeartbeatFrame(const ReceivedFrame &frame) : ExtFrame(frame) {}

    uint8_t type() const override { return 8; }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
