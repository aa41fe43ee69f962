#include "email/interval.h"

#include <algorithm>

namespace Email
{

namespace
{

/// A delay of zero or less (a record's "retries" may say anything) would retry in a tight loop.
long positive(long seconds)
{
    return std::max(seconds, 1L);
}

} // namespace

long Interval::delay(unsigned long attempt) const
{
    switch (_retries.type())
    {
    case fjson_type_int:
        return positive(static_cast<long>(_retries.numeric()));
    case fjson_type_array:
    {
        size_t size = _retries.size();
        if (size == 0) break;
        size_t index = attempt < size ? attempt : size - 1;
        return positive(static_cast<long>(_retries.get(static_cast<int>(index)).numeric()));
    }
    default:
        break;
    }
    if (_configured.empty()) return 600;
    return positive(attempt < _configured.size() ? _configured[attempt] : _configured.back());
}

} // namespace Email
