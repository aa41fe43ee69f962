#include "foundation/filter/replace.h"

namespace Norvander::Filter
{

Replace::~Replace()
{
    if (_matched > 0) next->append(_pattern, _matched, false);
}

// A failed partial match is passed on as it stands and matching starts again at
// the failing byte, so no held byte is lost.
size_t Replace::process(const char *data, size_t size, bool stable)
{
    if (_length == 0) return next->append(data, size, stable);
    size_t total = 0;
    const char *run = data; // first byte of this piece not yet passed
    const char *end = data + size;
    size_t held = _matched; // bytes of the current match that came from an earlier piece
    for (const char *p = data; p < end; ++p)
    {
        if (*p != _pattern[_matched] && _matched > 0)
        {
            // The partial match fails here: release it.
            if (held > 0)
            {
                total += next->append(_pattern, held, false);
                held = 0;
            }
            _matched = 0;
        }
        if (*p != _pattern[_matched]) continue;
        if (_matched == 0) held = 0;
        if (++_matched < _length) continue;
        const char *start = p + 1 - (_length - held);
        if (start > run) total += next->append(run, static_cast<size_t>(start - run), stable);
        total += next->append(_replacement, strlen(_replacement), false);
        run = p + 1;
        _matched = 0;
        held = 0;
    }
    const char *tail = end - (_matched - held);
    if (tail > run) total += next->append(run, static_cast<size_t>(tail - run), stable);
    return total;
}

} // namespace Norvander::Filter
