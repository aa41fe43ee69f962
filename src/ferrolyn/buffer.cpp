#include "ferrolyn/buffer.h"

#include "ferrolyn/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Ferrolyn
{

Buffer::~Buffer()
{
    free(_data);
}

uint32_t Buffer::append(const Record &record, bool crc)
{
    // The room is counted in 32 bits; a record that does not fit them would be written past the block.
    if (record.size() > UINT32_MAX - 4) return 0;
    auto room = uint32_t(record.size() + 4);
    if (_capacity < _length + room)
    {
        auto data = static_cast<char *>(malloc(_length + room));
        if (!data) throw std::bad_alloc();
        if (_length > 0) memcpy(data, _data, _length);
        free(_data);
        _data = data;
        _capacity = _length + room;
    }
    _length += record.dump(_data + _length, crc);
    return room;
}

} // namespace Ferrolyn
