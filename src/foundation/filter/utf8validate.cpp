#include "foundation/filter/utf8validate.h"

#include <cstring>

namespace Norvander::Filter
{

size_t Utf8Validate::dumpcache()
{
    size_t cached = _cached;
    _cached = 0;
    return cached > 0 ? next->append(_cache, cached, false) : 0;
}

size_t Utf8Validate::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    size_t total = 0;
    const char *run = data; // start of the complete, valid characters not yet written
    size_t length = 0;      // bytes of the current incomplete character in this piece
    const char *end = data + size;
    const char *p = data;
    while (p < end)
    {
        // Plain ASCII between characters is the common case: skip it in one stretch.
        if (_state == 0 && _cached == 0)
        {
            while (p < end && static_cast<unsigned char>(*p) < 0x80)
                ++p;
            if (p == end) break;
        }
        int state = check(static_cast<unsigned char>(*p));
        if (state == 0)
        {
            // A character that began in an earlier piece: its first bytes go out first,
            // the rest stays in the run, which then starts at this piece's first byte.
            if (_cached > 0) total += dumpcache();
            length = 0;
            ++p;
            continue;
        }
        if (state == 1)
        {
            bool inProgress = length > 0 || _cached > 0;
            _cached = 0;
            const char *start = p - length;
            if (start > run) total += next->append(run, static_cast<size_t>(start - run), stable);
            if (_replace) total += next->append(replacement, 3, true);
            _state = 0;
            length = 0;
            if (!inProgress) ++p;
            run = p;
            continue;
        }
        ++length;
        ++p;
    }
    if (_state == 0)
    {
        if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
        return total;
    }
    const char *start = end - length;
    if (start > run) total += next->append(run, static_cast<size_t>(start - run), stable);
    for (const char *q = start; q < end && _cached < 3; ++q)
        _cache[_cached++] = *q;
    return total;
}

} // namespace Norvander::Filter
