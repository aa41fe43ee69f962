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

private:
    char *_data = nullptr;
    size_t _capacity = 0;
    size_t _length = 0;
};

} // namespace Ferrolyn
