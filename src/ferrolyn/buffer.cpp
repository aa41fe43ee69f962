#include "ferrolyn/buffer.h"

#include "ferrolyn/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Ferrolyn
{

Buffer::~Buffer()
{
    free(_data);
}

void Buffer::reserve(size_t capacity)
{
    if (_capacity >= capacity) return;
    auto data = static_cast<char *>(malloc(capacity));
    if (!data) throw std::bad_alloc();
    if (_length > 0) memcpy(data, _data, _length);
    free(_data);
    _data = data;
    _capacity = capacity;
}

void Buffer::reallocate(size_t capacity)
{
    auto data = static_cast<char *>(malloc(capacity > 0 ? capacity : 1));
    if (!data) throw std::bad_alloc();
    free(_data);
    _data = data;
    _capacity = capacity;
    _length = 0;
}

void Buffer::append(const char *data, size_t n)
{
    if (n == 0) return;
    reserve(_length + n);
    memcpy(_data + _length, data, n);
    _length += n;
}

void Buffer::consume(size_t n)
{
    if (n < _length) memmove(_data, _data + n, _length - n);
    _length = n < _length ? _length - n : 0;
}

void Buffer::swap(Buffer &other) noexcept
{
    std::swap(_data, other._data);
    std::swap(_capacity, other._capacity);
    std::swap(_length, other._length);
}

uint32_t Buffer::append(const Record &record, bool crc)
{
    // The room is counted in 32 bits; a record that does not fit them would be written past the block.
    if (record.size() > UINT32_MAX - 4) return 0;
    auto room = uint32_t(record.size() + 4);
    reserve(_length + room);
    _length += record.dump(_data + _length, crc);
    return room;
}

} // namespace Ferrolyn
