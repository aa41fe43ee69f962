#pragma once
#include "amqp/frame.h"
#include "amqp/outbuffer.h"
#include <cstdlib>
#include <new>

namespace AMQP
{

/// One encoded frame in a block of exactly its size, for a queue of frames that must wait.
class CopiedBuffer : public OutBuffer
{
    size_t _capacity;
    char *_buffer;
    size_t _size = 0;
    bool _synchronous;

public:
    explicit CopiedBuffer(const Frame &frame)
        : _capacity(frame.totalSize()), _buffer(static_cast<char *>(std::malloc(_capacity))),
          _synchronous(frame.synchronous())
    {
        if (_buffer == nullptr) throw std::bad_alloc();
        frame.fill(*this);
        if (frame.needsSeparator()) add(static_cast<uint8_t>(0xCE));
    }
    CopiedBuffer(const CopiedBuffer &) = delete;
    CopiedBuffer &operator=(const CopiedBuffer &) = delete;
    CopiedBuffer(CopiedBuffer &&that) noexcept
        : _capacity(that._capacity), _buffer(that._buffer), _size(that._size), _synchronous(that._synchronous)
    {
        that._capacity = 0;
        that._buffer = nullptr;
        that._size = 0;
    }
    CopiedBuffer &operator=(CopiedBuffer &&that) noexcept
    {
        if (this == &that) return *this;
        std::free(_buffer);
        _capacity = that._capacity;
        _buffer = that._buffer;
        _size = that._size;
        _synchronous = that._synchronous;
        that._capacity = 0;
        that._buffer = nullptr;
        that._size = 0;
        return *this;
    }
    ~CopiedBuffer() override { std::free(_buffer); }

    void append(const void *data, size_t size) override
    {
        // a frame whose fill writes more than its totalSize announced is a bug; never write past the block
        if (size > _capacity - _size) size = _capacity - _size;
        if (size == 0) return;
        std::memcpy(_buffer + _size, data, size);
        _size += size;
    }
    const char *data() const { return _buffer; }
    size_t size() const { return _size; }
    bool synchronous() const { return _synchronous; }
};

} // namespace AMQP
