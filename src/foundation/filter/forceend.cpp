/*
 * Forwards each piece first and then works out how much of the terminator's start the stream now
 * ends with, so that the destructor can send just the rest.
 */
#include "foundation/filter/forceend.h"

#include <cstring>

namespace Norvander::Filter
{

ForceEnd::~ForceEnd()
{
    if (_matched < _length) next->append(_terminator + _matched, _length - _matched, true);
}

size_t ForceEnd::process(const char *data, size_t size, bool stable)
{
    size_t passed = next->append(data, size, stable);
    if (size == 0) return passed;
    size_t matched = 0;
    // Longest match first. With the terminator CR LF "." CR LF and CR LF already matched, the
    // piece "." CR gives t = 4 with earlier = 2, which leaves one LF to add.
    for (size_t t = _length; t >= 1; --t)
    {
        if (t <= size)
        {
            if (memcmp(data + size - t, _terminator, t) == 0)
            {
                matched = t;
                break;
            }
            continue;
        }
        // The piece is the tail of a longer match: its earlier part must end the old match.
        size_t earlier = t - size;
        if (earlier > _matched) continue;
        if (memcmp(data, _terminator + earlier, size) != 0) continue;
        if (memcmp(_terminator + _matched - earlier, _terminator, earlier) != 0) continue;
        matched = t;
        break;
    }
    _matched = matched;
    return passed;
}

} // namespace Norvander::Filter
