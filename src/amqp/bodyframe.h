#pragma once
#include "amqp/extframe.h"

namespace AMQP
{

/// A body frame; the payload belongs to the caller (or to the received octets) and is never copied.
class BodyFrame : public ExtFrame
{
    const char *_payload;

public:
    BodyFrame(uint16_t channel, const char *payload, uint32_t size) : ExtFrame(channel, size), _payload(payload) {}
    explicit BodyFrame(ReceivedFrame &frame) : ExtFrame(frame), _payload(frame.nextData(frame.payloadSize())) {}

    uint8_t type() const override { return 3; }
    const char *payload() const { return _payload; }
    void fill(OutBuffer &buffer) const override
    {
        ExtFrame::fill(buffer);
        buffer.add(_payload, _size);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
