/*
 * Presents the tail of another buffer under the same interface by shifting each position, holding
 * no octets of its own.
 */
#pragma once
#include "amqp/buffer.h"

namespace AMQP
{

/// Another buffer without its first `skip` octets.
class ReducedBuffer : public Buffer
{
    // Only referred to, so it must outlive this view.
    const Buffer &_buffer;
    size_t _skip;

public:
    ReducedBuffer(const Buffer &buffer, size_t skip) : _buffer(buffer), _skip(skip) {}
    // The skip must not exceed the size of the buffer, or the unsigned difference wraps around.
    size_t size() const override { return _buffer.size() - _skip; }
    char byte(size_t pos) const override { return _buffer.byte(pos + _skip); }
    const char *data(size_t pos, size_t size) const override { return _buffer.data(pos + _skip, size); }
    void *copy(size_t pos, size_t size, void *output) const override { return _buffer.copy(pos + _skip, size, output); }
};

} // namespace AMQP
