#pragma once
#include "amqp/connectionframe.h"

namespace AMQP
{

/// Connection method 31, sent by this client.
class ConnectionTuneOKFrame : public ConnectionFrame
{
    uint16_t _channelMax;
    uint32_t _frameMax;
    uint16_t _heartbeat;

public:
    ConnectionTuneOKFrame(uint16_t channelMax, uint32_t frameMax, uint16_t heartbeat)
        : ConnectionFrame(static_cast<uint32_t>(2 + 4 + 2)), _channelMax(channelMax), _frameMax(frameMax),
          _heartbeat(heartbeat)
    {
    }
    explicit ConnectionTuneOKFrame(ReceivedFrame &frame)
        : ConnectionFrame(frame), _channelMax(frame.nextUint16()), _frameMax(frame.nextUint32()),
          _heartbeat(frame.nextUint16())
    {
    }

    uint16_t methodID() const override { return 31; }
    bool partOfHandshake() const override { return true; }
    uint16_t channelMax() const { return _channelMax; }
    uint32_t frameMax() const { return _frameMax; }
    uint16_t heartbeat() const { return _heartbeat; }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        buffer.add(_channelMax);
        buffer.add(_frameMax);
        buffer.add(_heartbeat);
    }
};

} // namespace AMQP
