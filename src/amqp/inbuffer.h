#pragma once
#include <cstddef>
#include <cstdint>

namespace AMQP
{

class Buffer;

/**
 * A reading cursor over a Buffer. Every reader checks that enough octets remain and throws
 * ProtocolException "frame out of range" otherwise, leaving the position unchanged.
 */
class InBuffer
{
protected:
    const Buffer &_buffer;
    size_t _skip = 0;
    // how deeply tables and arrays are nested at the read position: bounded so that a hostile
    // frame cannot exhaust the stack
    unsigned _depth = 0;

    friend class BufferCheck;
    friend class NestingCheck;

public:
    explicit InBuffer(const Buffer &buffer) : _buffer(buffer) {}
    virtual ~InBuffer() = default;

    uint8_t nextUint8();
    int8_t nextInt8();
    uint16_t nextUint16();
    int16_t nextInt16();
    uint32_t nextUint32();
    int32_t nextInt32();
    uint64_t nextUint64();
    int64_t nextInt64();
    float nextFloat();
    double nextDouble();
    /// Pointer into the underlying octets, valid as long as they are; nothing is copied.
    const char *nextData(size_t size);

    size_t position() const { return _skip; }
};

} // namespace AMQP
