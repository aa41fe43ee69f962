#pragma once
#include <cstddef>
#include <cstdint>

namespace Ferrolyn
{

class Record;

/// A growable block of bytes on the C heap: the writer serialises records into it, the reader holds block data in it.
class Buffer
{
public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    virtual ~Buffer();

    /**
     * Encodes the record after the bytes in use, with its CRC when asked. Grows the block, to exactly what is
     * needed, only when the record does not fit. Returns the room reserved, size() + 4 of the record, or 0 without
     * writing when that does not fit in 32 bits.
     */
    uint32_t append(const Record &record, bool crc);

    char *data() const { return _data; }
    size_t capacity() const { return _capacity; }
    size_t length() const { return _length; }
    /// Forgets the bytes in use and keeps the block.
    void clear() { _length = 0; }

    /// Grows the block to exactly capacity bytes when it is smaller, keeping the bytes in use.
    void reserve(size_t capacity);
    /// Replaces the block by an empty one of exactly capacity bytes.
    void reallocate(size_t capacity);
    /// Copies n bytes after the bytes in use, growing the block to exactly what is needed.
    void append(const char *data, size_t n);
    /// Sets how many bytes are in use after they were written at data() directly; at most capacity().
    void resize(size_t length) { _length = length; }
    /// Drops n bytes (at most length()) from the front; the rest moves to the front.
    void consume(size_t n);
    /// Exchanges the blocks of two buffers.
    void swap(Buffer &other) noexcept;

private:
    char *_data = nullptr;
    size_t _capacity = 0;
    size_t _length = 0;
};

} // namespace Ferrolyn
