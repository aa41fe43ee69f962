#pragma once
#include "amqp/buffer.h"
#include <cstring>

namespace AMQP
{

/// Octets that someone else owns, seen as a Buffer.
class ByteBuffer : public Buffer
{
protected:
    const char *_data;
    size_t _size;

public:
    ByteBuffer(const char *data, size_t size) : _data(data), _size(size) {}
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer(ByteBuffer &&that) noexcept : _data(that._data), _size(that._size)
    {
        that._data = nullptr;
        that._size = 0;
    }
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ByteBuffer &operator=(ByteBuffer &&that) noexcept
    {
        if (this == &that) return *this;
        _data = that._data;
        _size = that._size;
        that._data = nullptr;
        that._size = 0;
        return *this;
    }
    ~ByteBuffer() override = default;

    size_t size() const override { return _size; }
    char byte(size_t pos) const override { return _data[pos]; }
    const char *data(size_t pos, size_t) const override { return _data + pos; }
    void *copy(size_t pos, size_t size, void *output) const override { return std::memcpy(output, _data + pos, size); }
};

} // namespace AMQP
