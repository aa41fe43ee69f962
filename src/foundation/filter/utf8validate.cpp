#include "foundation/filter/utf8validate.h"

#include <cstring>

namespace Norvander::Filter
{

// Byte classes (256 entries), then the next state for 16 * state + class (9 states).
const uint8_t Utf8Validate::utf8d[400] = {
    // 0x00 - 0x7F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    // 0x80 - 0x8F, 0x90 - 0x9F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, //
    // 0xA0 - 0xBF
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, //
    // 0xC0 - 0xC1, 0xC2 - 0xDF
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, //
    // 0xE0, 0xE1 - 0xEC, 0xED, 0xEE - 0xEF, 0xF0, 0xF1 - 0xF3, 0xF4, 0xF5 - 0xFF
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, //
    // state 0
    0, 1, 2, 3, 5, 8, 7, 1, 1, 1, 4, 6, 1, 1, 1, 1, //
    // state 1
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
    // state 2
    1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, //
    // state 3
    1, 2, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, //
    // state 4 (after E0)
    1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, //
    // state 5 (after ED)
    1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, //
    // state 6 (after F0)
    1, 1, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, //
    // state 7 (after F1 - F3)
    1, 3, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, //
    // state 8 (after F4)
    1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
};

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
