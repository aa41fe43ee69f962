#pragma once
#include "amqp/frame.h"
#include "amqp/outbuffer.h"

namespace AMQP
{

/// "AMQP", a zero octet and the three version octets; sent once, first, without a frame-end octet.
class ProtocolHeaderFrame : public Frame
{
    const char *_protocol = "AMQP";
    uint8_t _major, _minor, _revision;

public:
    ProtocolHeaderFrame(uint8_t major, uint8_t minor, uint8_t revision)
        : _major(major), _minor(minor), _revision(revision)
    {
    }
    uint32_t totalSize() const override { return 8; }
    void fill(OutBuffer &buffer) const override
    {
        buffer.add(_protocol, 5);
        buffer.add(_major);
        buffer.add(_minor);
        buffer.add(_revision);
    }
    bool partOfHandshake() const override { return true; }
    bool needsSeparator() const override { return false; }
};

} // namespace AMQP
