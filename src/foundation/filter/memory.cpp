/*
 * Stores appended pieces as a list of blocks that either own their bytes or borrow stable ones,
 * with capacity 0 marking the borrowed kind. Appends extend the last block where they can, and
 * collapse() joins the list when contiguous bytes are needed.
 */
#include "foundation/filter/memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Norvander::Filter
{

Memory::Buffer::Buffer(size_t capacity, const char *data, size_t size)
    : capacity(capacity), data(capacity > 0 ? new char[capacity] : nullptr), size(size)
{
    if (size > 0) memcpy(this->data, data, size);
}

// Zero capacity turns the source into a borrower, so its destructor does not delete the array that
// moved here.
Memory::Buffer::Buffer(Buffer &&other) noexcept
    : capacity(std::exchange(other.capacity, 0)), data(other.data), size(other.size)
{
}

Memory::Buffer &Memory::Buffer::operator=(Buffer &&other) noexcept
{
    if (this == &other) return *this;
    if (capacity > 0) delete[] data;
    capacity = std::exchange(other.capacity, 0);
    data = other.data;
    size = other.size;
    return *this;
}

Memory::Buffer::~Buffer()
{
    if (capacity > 0) delete[] data;
}

void Memory::start(const char *data, size_t size, bool stable)
{
    if (stable)
        _buffers.emplace_back(data, size);
    else
        _buffers.emplace_back(std::max<size_t>(size + 128, 512), data, size);
}

size_t Memory::append(const char *data, size_t size, bool stable)
{
    _size += size;
    if (_buffers.empty())
    {
        start(data, size, stable);
        return size;
    }
    Buffer &last = _buffers.back();
    if (last.capacity > 0)
    {
        // A small stable piece is copied when it fits here but borrowed when it does not, since
        // start() looks at `stable` alone.
        if (size > last.capacity - last.size || (size > 128 && stable))
            start(data, size, stable);
        else
        {
            if (size > 0) memcpy(last.data + last.size, data, size);
            last.size += size;
        }
    }
    else if (stable && data == last.data + last.size)
        last.size += size;
    else
        start(data, size, stable);
    return size;
}

void Memory::collapse() const
{
    // A single block is left alone, so a borrowed one stays borrowed.
    if (_buffers.size() < 2) return;
    Buffer joined(_size, nullptr, 0);
    for (const Buffer &buffer : _buffers)
    {
        if (buffer.size > 0) memcpy(joined.data + joined.size, buffer.data, buffer.size);
        joined.size += buffer.size;
    }
    // This frees the owning blocks, so pointers into them taken earlier from data() are no longer
    // valid.
    _buffers.clear();
    _buffers.push_back(std::move(joined));
}

} // namespace Norvander::Filter
