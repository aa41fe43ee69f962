/*
 * Reads numbers in network byte order and raw octets at the cursor, with a BufferCheck before each
 * access. The wider signed readers and the floating ones reuse the unsigned reader of the same
 * width, and with it the range check.
 */
#include "amqp/inbuffer.h"
#include "amqp/buffer.h"
#include "amqp/buffercheck.h"
#include "amqp/protocolexception.h"
#include <cstring>
#include <endian.h>

namespace AMQP
{

namespace
{
constexpr unsigned maxNesting = 64;
}

BufferCheck::BufferCheck(InBuffer *frame, size_t size) : _frame(frame), _size(size)
{
    // Compares with what is left instead of adding size to _skip, which could wrap for a huge
    // size. With 10 octets and _skip at 8, a size of 3 is refused because 3 > 2.
    if (size > frame->_buffer.size() - frame->_skip) throw ProtocolException("frame out of range");
}

NestingCheck::NestingCheck(InBuffer *frame) : _frame(frame)
{
    // With 64 levels open the next one throws, before it is counted.
    if (frame->_depth >= maxNesting) throw ProtocolException("field table nested too deeply");
    ++frame->_depth;
}

uint8_t InBuffer::nextUint8()
{
    // The readers never change _skip themselves; the check gets the frame and the size, and lives
    // until the value has been read.
    BufferCheck check(this, 1);
    return static_cast<uint8_t>(_buffer.byte(_skip));
}

int8_t InBuffer::nextInt8()
{
    BufferCheck check(this, 1);
    return static_cast<int8_t>(_buffer.byte(_skip));
}

uint16_t InBuffer::nextUint16()
{
    BufferCheck check(this, 2);
    uint16_t value;
    // Copied into a local because the position need not be aligned for the type. Octets 01 02 give
    // 258.
    _buffer.copy(_skip, 2, &value);
    return be16toh(value);
}

int16_t InBuffer::nextInt16()
{
    return static_cast<int16_t>(nextUint16());
}

uint32_t InBuffer::nextUint32()
{
    BufferCheck check(this, 4);
    uint32_t value;
    _buffer.copy(_skip, 4, &value);
    return be32toh(value);
}

int32_t InBuffer::nextInt32()
{
    return static_cast<int32_t>(nextUint32());
}

uint64_t InBuffer::nextUint64()
{
    BufferCheck check(this, 8);
    uint64_t value;
    _buffer.copy(_skip, 8, &value);
    return be64toh(value);
}

int64_t InBuffer::nextInt64()
{
    return static_cast<int64_t>(nextUint64());
}

// Floating values travel in network order like every other number, which is what brokers send.
float InBuffer::nextFloat()
{
    uint32_t bits = nextUint32();
    float value;
    // Takes over the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, 4);
    return value;
}

double InBuffer::nextDouble()
{
    uint64_t bits = nextUint64();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

const char *InBuffer::nextData(size_t size)
{
    BufferCheck check(this, size);
    return _buffer.data(_skip, size);
}

} // namespace AMQP
