#include "network/buffer.h"

#include <algorithm>
#include <cstring>

namespace Norvander::Network
{

Buffer::Iterator::Iterator(Segments::const_iterator segment, Segments::const_iterator end, size_t offset)
    : _segment(segment), _end(end), _offset(offset)
{
    settle();
}

void Buffer::Iterator::settle()
{
    // Empty segments may lie between data segments; an iterator never rests on one.
    while (_segment != _end && _offset >= _segment->used)
    {
        ++_segment;
        _offset = _segment != _end ? _segment->begin : 0;
    }
    if (_segment == _end) _offset = 0;
}

Buffer::Iterator &Buffer::Iterator::operator++()
{
    ++_offset;
    settle();
    return *this;
}

Buffer::Iterator Buffer::begin() const
{
    return Iterator(_segments.begin(), _segments.end(), _segments.empty() ? 0 : _segments.front().begin);
}

Buffer::Iterator Buffer::end() const
{
    return Iterator(_segments.end(), _segments.end(), 0);
}

Buffer::Segments::const_iterator Buffer::locate(size_t position, size_t &offset) const
{
    if (position >= _size) return _segments.end();
    for (auto it = _segments.begin(); it != _segments.end(); ++it)
    {
        size_t have = it->used - it->begin;
        if (position < have)
        {
            offset = it->begin + position;
            return it;
        }
        position -= have;
    }
    return _segments.end();
}

Buffer::Segments::iterator Buffer::locate(size_t position, size_t &offset)
{
    auto found = static_cast<const Buffer *>(this)->locate(position, offset);
    return _segments.erase(found, found); // const_iterator to iterator
}

size_t Buffer::find(char c, size_t start) const
{
    size_t offset = 0;
    auto it = locate(start, offset);
    if (it == _segments.end()) return npos;
    size_t base = start - (offset - it->begin);
    for (; it != _segments.end(); ++it)
    {
        size_t first = it->begin;
        offset = std::max(offset, first);
        if (offset < it->used)
        {
            auto *hit = static_cast<const char *>(std::memchr(it->data.get() + offset, c, it->used - offset));
            if (hit) return base + (hit - it->data.get()) - first;
        }
        base += it->used - first;
        offset = 0;
    }
    return npos;
}

size_t Buffer::find(const char *needle, size_t start, size_t length) const
{
    if (length == 0) return start < _size ? start : npos;
    for (size_t candidate = find(needle[0], start); candidate != npos; candidate = find(needle[0], candidate + 1))
    {
        if (candidate + length > _size) return npos;
        size_t offset = 0;
        auto it = locate(candidate, offset);
        size_t matched = 0;
        while (matched < length && it != _segments.end())
        {
            size_t n = std::min(length - matched, it->used - offset);
            if (std::memcmp(it->data.get() + offset, needle + matched, n) != 0) break;
            matched += n;
            if (++it != _segments.end()) offset = it->begin;
        }
        if (matched == length) return candidate;
    }
    return npos;
}

size_t Buffer::copyto(char *target, size_t position, size_t length) const
{
    if (position >= _size || length == 0) return 0;
    if (length > _size - position) length = _size - position;
    size_t offset = 0, copied = 0;
    for (auto it = locate(position, offset); it != _segments.end() && copied < length; ++it, offset = 0)
    {
        offset = std::max(offset, it->begin);
        size_t n = std::min(length - copied, it->used - offset);
        std::memcpy(target + copied, it->data.get() + offset, n);
        copied += n;
    }
    return copied;
}

size_t Buffer::copyto(iovec *vector, size_t count, size_t position, size_t length) const
{
    if (position >= _size) return 0;
    if (length == 0 || length > _size - position) length = _size - position;
    size_t offset = 0, covered = 0, filled = 0;
    for (auto it = locate(position, offset); it != _segments.end() && covered < length && filled < count;
         ++it, offset = 0)
    {
        offset = std::max(offset, it->begin);
        size_t n = std::min(length - covered, it->used - offset);
        if (n == 0) continue;
        vector[filled].iov_base = it->data.get() + offset;
        vector[filled].iov_len = n;
        ++filled;
        covered += n;
    }
    return filled;
}

char *Buffer::buffer(size_t position, size_t length)
{
    if (length == 0 || position >= _size || length > _size - position) return nullptr;
    size_t offset = 0;
    auto it = locate(position, offset);
    if (it->used - offset >= length) return it->data.get() + offset;

    // The view's bytes go into a segment of their own, and only they: the following segments keep what lies behind
    // the view where it is. Joining whole segments would copy and hold a large read once more for every line that
    // crosses into it.
    size_t copied = 0;
    auto joined = std::unique_ptr<char[]>(new char[length]);
    auto source = it;
    while (copied < length)
    {
        size_t from = source == it ? offset : source->begin;
        size_t n = std::min(length - copied, source->used - from);
        std::memcpy(joined.get() + copied, source->data.get() + from, n);
        copied += n;
        if (source == it)
        {
            // what comes before the view stays here
            source->used = offset;
            ++source;
        }
        else if (from + n < source->used || source == _cursor)
        {
            // the rest of the last one stays, and so does the room of the segment that takes the next bytes
            source->begin = from + n;
        }
        else
        {
            source = _segments.erase(source);
            --_count;
        }
    }
    auto view = _segments.insert(std::next(it), Segment{std::move(joined), 0, length, length});
    ++_count;
    if (it->used == it->begin)
    {
        _segments.erase(it);
        --_count;
    }
    return view->data.get();
}

void Buffer::clear()
{
    for (auto &segment : _segments)
        segment.begin = segment.used = 0;
    _cursor = _segments.begin();
    _size = 0;
}

void Buffer::trim()
{
    if (_cursor == _segments.end()) return;
    size_t spare = _cursor->capacity - _cursor->used;
    for (auto it = std::next(_cursor); it != _segments.end(); ++it)
        spare += it->capacity;
    while (spare > _spare && _count > 1)
    {
        auto last = std::prev(_segments.end());
        if (last->used != 0 || last == _cursor) break;
        spare -= last->capacity;
        _segments.erase(last);
        --_count;
    }
}

void Buffer::shrink(size_t count)
{
    if (count >= _size)
    {
        clear();
        return trim();
    }
    _size -= count;
    bool cursorAtEnd = _cursor == _segments.end();
    auto recycled = _segments.end();
    while (count >= _segments.front().used - _segments.front().begin)
    {
        auto front = _segments.begin();
        count -= front->used - front->begin;
        if (front->capacity < _minimum)
        {
            _segments.erase(front);
            --_count;
        }
        else
        {
            front->begin = front->used = 0;
            _segments.splice(_segments.end(), _segments, front);
            if (recycled == _segments.end()) recycled = front;
        }
    }
    _segments.front().begin += count;
    // Recycled segments now lie behind the cursor as spare room; with the cursor
    // past the end they would otherwise sit before it.
    if (cursorAtEnd && recycled != _segments.end()) _cursor = recycled;
    trim();
}

size_t Buffer::newSegment(size_t rest)
{
    if (rest <= _minimum) return _minimum;
    _minimum = std::max(_minimum, rest / 2);
    return rest;
}

size_t Buffer::append(const char *data, size_t size)
{
    _size += size;
    size_t left = size;
    while (left > 0)
    {
        if (_cursor == _segments.end())
        {
            size_t capacity = newSegment(left);
            _segments.push_back(Segment{std::unique_ptr<char[]>(new char[capacity]), 0, 0, capacity});
            ++_count;
            _cursor = std::prev(_segments.end());
        }
        size_t n = std::min(left, _cursor->capacity - _cursor->used);
        std::memcpy(_cursor->data.get() + _cursor->used, data, n);
        _cursor->used += n;
        data += n;
        left -= n;
        if (_cursor->used == _cursor->capacity) ++_cursor;
    }
    return size;
}

size_t Buffer::append(const iovec *vector, size_t count, size_t skip)
{
    size_t added = 0;
    for (size_t i = 0; i < count; ++i)
    {
        size_t length = vector[i].iov_len;
        if (skip >= length)
        {
            skip -= length;
            continue;
        }
        added += append(static_cast<const char *>(vector[i].iov_base) + skip, length - skip);
        skip = 0;
    }
    return added;
}

char *Buffer::reserve(size_t count)
{
    _size += count;
    while (_cursor != _segments.end() && _cursor->capacity - _cursor->used < count)
        ++_cursor;
    if (_cursor == _segments.end())
    {
        size_t capacity = newSegment(count);
        _segments.push_back(Segment{std::unique_ptr<char[]>(new char[capacity]), 0, count, capacity});
        ++_count;
        auto last = std::prev(_segments.end());
        if (count < capacity) _cursor = last;
        return last->data.get();
    }
    char *result = _cursor->data.get() + _cursor->used;
    _cursor->used += count;
    return result;
}

size_t Buffer::reserve(iovec *vector, size_t count, size_t bytes)
{
    size_t pieces = 0;
    while (bytes > 0 && pieces < count)
    {
        if (_cursor == _segments.end())
        {
            size_t capacity = newSegment(bytes);
            _segments.push_back(Segment{std::unique_ptr<char[]>(new char[capacity]), 0, 0, capacity});
            ++_count;
            _cursor = std::prev(_segments.end());
        }
        size_t n = std::min(bytes, _cursor->capacity - _cursor->used);
        if (n > 0)
        {
            vector[pieces].iov_base = _cursor->data.get() + _cursor->used;
            vector[pieces].iov_len = n;
            ++pieces;
            _cursor->used += n;
            _size += n;
            bytes -= n;
        }
        if (_cursor->used == _cursor->capacity) ++_cursor;
    }
    return pieces;
}

void Buffer::release(size_t count)
{
    if (count >= _size)
    {
        clear();
        return trim();
    }
    _size -= count;
    auto it = _segments.end();
    while (count > 0)
    {
        --it;
        size_t floor = it->begin;
        size_t n = std::min(count, it->used - floor);
        if (n == 0) continue;
        it->used -= n;
        count -= n;
        _cursor = it;
    }
    trim();
}

ssize_t Buffer::readfrom(int descriptor, size_t count)
{
    iovec vector[64];
    size_t pieces = reserve(vector, 64, count);
    size_t reserved = 0;
    for (size_t i = 0; i < pieces; ++i)
        reserved += vector[i].iov_len;
    ssize_t result = readv(descriptor, vector, static_cast<int>(pieces));
    release(result > 0 ? reserved - static_cast<size_t>(result) : reserved);
    return result;
}

void Buffer::swap(Buffer &other)
{
    bool mineAtEnd = _cursor == _segments.end();
    bool theirsAtEnd = other._cursor == other._segments.end();
    _segments.swap(other._segments);
    std::swap(_cursor, other._cursor);
    if (theirsAtEnd) _cursor = _segments.end();
    if (mineAtEnd) other._cursor = other._segments.end();
    std::swap(_count, other._count);
    std::swap(_size, other._size);
    std::swap(_spare, other._spare);
    std::swap(_minimum, other._minimum);
}

} // namespace Norvander::Network
