#include "email/interval.h"

namespace Email
{

long Interval::delay(unsigned long attempt) const
{
    switch (_retries.type())
    {
    case fjson_type_int:
        return static_cast<long>(_retries.numeric());
    case fjson_type_array:
    {
        size_t size = _retries.size();
        if (size == 0) break;
        size_t index = attempt < size ? attempt : size - 1;
        return static_cast<long>(_retries.get(static_cast<int>(index)).numeric());
    }
    default:
        break;
    }
    if (_configured.empty()) return 600;
    return attempt < _configured.size() ? _configured[attempt] : _configured.back();
}

} // namespace Email
