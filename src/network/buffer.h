#pragma once
#include "foundation/event/watchable.h"

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>

namespace Norvander::Network
{

/**
 * The byte queue of a connection: appended at the back, read and searched in
 * place, removed from the front. Made of segments so that appending never moves
 * stored bytes, reads from a descriptor land in reserved space and queued
 * output leaves with writev() without a copy. A Watchable, so a parser that
 * calls out can learn whether the buffer died meanwhile. One loop's thread.
 */
class Buffer : public Event::Watchable
{
    /// Its data are the bytes from `begin` to `used`; what lies before `begin` was removed or moved away.
    struct Segment
    {
        std::unique_ptr<char[]> data;
        size_t begin = 0;
        size_t used = 0;
        size_t capacity = 0;
    };
    using Segments = std::list<Segment>;

public:
    /// Input iterator over the data bytes (to copy the content into a string).
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char *;
        using reference = const char &;

        Iterator(Segments::const_iterator segment, Segments::const_iterator end, size_t offset);
        reference operator*() const { return _segment->data[_offset]; }
        Iterator &operator++();
        Iterator operator++(int)
        {
            Iterator copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const Iterator &other) const { return _segment == other._segment && _offset == other._offset; }
        bool operator!=(const Iterator &other) const { return !(*this == other); }

    private:
        void settle();
        Segments::const_iterator _segment;
        Segments::const_iterator _end;
        size_t _offset;
    };

    static constexpr size_t npos = static_cast<size_t>(-1);

    Buffer() : _cursor(_segments.end()) {}
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() override = default;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    /// Position of the first `c` at or after `start`, or npos.
    size_t find(char c, size_t start = 0) const;
    /// Position of the first occurrence of `length` bytes of `needle` at or after `start`, or npos.
    size_t find(const char *needle, size_t start, size_t length) const;

    /// Copies `length` bytes from `position` (too many means up to the end), never more than the target was sized
    /// for: a length of 0 copies nothing. Returns the count.
    size_t copyto(char *target, size_t position, size_t length) const;
    /// Fills at most `count` iovecs pointing into the segments (a length of 0 means up to the end); returns how
    /// many were filled.
    size_t copyto(iovec *vector, size_t count, size_t position, size_t length) const;

    /**
     * `length` contiguous bytes from `position`, joining segments when needed;
     * null when the buffer holds fewer. Valid until the buffer changes. A join
     * copies only the bytes of the view, never the rest of a segment.
     */
    char *buffer(size_t position, size_t length);

    /// Removes bytes from the front; too many empties the buffer.
    void shrink(size_t count);

    size_t append(const char *data, size_t size);
    /// Leaves out the first `skip` bytes of the array.
    size_t append(const iovec *vector, size_t count, size_t skip);

    /// `count` contiguous bytes at the back, counted as data at once.
    char *reserve(size_t count);
    /// `bytes` bytes at the back as up to `count` pieces; returns the number of pieces.
    size_t reserve(iovec *vector, size_t count, size_t bytes);
    /// Gives back the last `count` bytes (reserved space that was not filled).
    void release(size_t count);

    /// One readv() of up to `count` bytes into reserved space; returns readv()'s result.
    ssize_t readfrom(int descriptor, size_t count);

    /// Exchanges content and settings; monitors stay with their objects.
    void swap(Buffer &other);

    Iterator begin() const;
    Iterator end() const;

    /// Number of segments, spare ones included, and the current minimum segment size.
    size_t segments() const { return _count; }
    size_t minimum() const { return _minimum; }
    /// Free room of the segment the next bytes go into (0 when a new one would be made).
    size_t room() const { return _cursor == _segments.end() ? 0 : _cursor->capacity - _cursor->used; }

private:
    /// The segment holding data byte `position` and the offset inside it; end when out of range.
    Segments::iterator locate(size_t position, size_t &offset);
    Segments::const_iterator locate(size_t position, size_t &offset) const;
    /// Size of a new segment for `rest` bytes, raising the minimum for large ones.
    size_t newSegment(size_t rest);
    void clear();
    void trim();

    Segments _segments;
    size_t _count = 0;
    size_t _size = 0;
    size_t _spare = 4096;
    size_t _minimum = 1024;
    Segments::iterator _cursor;
};

} // namespace Norvander::Network
