#pragma once
#include <cstdint>

namespace AMQP
{

class OutBuffer;
class ConnectionImpl;

/// Everything that is sent or received: knows its size on the wire before it is encoded.
class Frame
{
public:
    virtual ~Frame() = default;
    /// Octets on the wire, frame-end octet included.
    virtual uint32_t totalSize() const = 0;
    /// Writes the frame without its frame-end octet.
    virtual void fill(OutBuffer &buffer) const = 0;
    virtual bool partOfHandshake() const { return false; }
    virtual bool partOfShutdown() const { return false; }
    virtual bool needsSeparator() const { return true; }
    virtual bool synchronous() const { return false; }
    /// Acts on a received frame; answers whether a receiver took it. Throws ProtocolException by default.
    virtual bool process(ConnectionImpl *connection);
};

} // namespace AMQP
