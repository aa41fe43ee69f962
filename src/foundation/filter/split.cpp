#include "foundation/filter/split.h"

namespace Norvander::Filter
{

size_t Split::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    size_t total = 0;
    if (_position >= _interval)
    {
        total += next->append(_separator.data(), _separator.size(), false);
        _position = 0;
    }
    while (size > _interval - _position)
    {
        size_t room = _interval - _position;
        total += next->append(data, room, stable);
        total += next->append(_separator.data(), _separator.size(), false);
        data += room;
        size -= room;
        _position = 0;
    }
    total += next->append(data, size, stable);
    _position += size;
    return total;
}

} // namespace Norvander::Filter
