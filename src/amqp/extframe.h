/*
 * Keeps channel and payload size for each frame with this header and derives the wire size from
 * them. Subclasses pass the payload size at construction, or both values come from a received
 * frame.
 */
#pragma once
#include "amqp/frame.h"
#include "amqp/outbuffer.h"
#include "amqp/receivedframe.h"

namespace AMQP
{

/// A frame with the seven-octet header: type, channel and payload size.
class ExtFrame : public Frame
{
protected:
    uint16_t _channel;
    uint32_t _size;

    ExtFrame(uint16_t channel, uint32_t size) : _channel(channel), _size(size) {}
    explicit ExtFrame(const ReceivedFrame &frame) : _channel(frame.channel()), _size(frame.payloadSize()) {}

public:
    bool process(ConnectionImpl *connection) override;
    virtual uint8_t type() const = 0;

    static constexpr uint32_t headerSize() { return 7; }
    static constexpr uint32_t trailerSize() { return 1; }
    // A payload of 10 octets gives 10 + 7 + 1 = 18.
    uint32_t totalSize() const override { return _size + headerSize() + trailerSize(); }
    uint16_t channel() const { return _channel; }
    uint32_t payloadSize() const { return _size; }
    // Subclasses call this first and then append their payload, as HeaderFrame does.
    void fill(OutBuffer &buffer) const override
    {
        buffer.add(type());
        buffer.add(_channel);
        buffer.add(_size);
    }
};

} // namespace AMQP
