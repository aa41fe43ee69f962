#include "foundation/filter/replace.h"

namespace Norvander::Filter
{

Replace::Replace(Result *next, const char *pattern, const char *replacement)
    : Filter(next), _pattern(pattern), _length(strlen(pattern)), _replacement(replacement),
      _replacementLength(strlen(replacement)), _fallback(_length + 1, 0)
{
    for (size_t i = 2, k = 0; i <= _length; ++i)
    {
        while (k > 0 && _pattern[i - 1] != _pattern[k])
            k = _fallback[k];
        if (_pattern[i - 1] == _pattern[k]) ++k;
        _fallback[i] = k;
    }
}

Replace::~Replace()
{
    if (_matched > 0) next->append(_pattern, _matched, false);
}

// The bytes of a partial match are never passed while it lasts: those from an
// earlier piece are held (they equal the pattern's start, so only their count
// is kept), those of this piece stay in the run that has not been passed yet.
// When the match fails, its leading bytes that cannot begin an occurrence are
// released and matching goes on with the rest.
size_t Replace::process(const char *data, size_t size, bool stable)
{
    if (_length == 0) return next->append(data, size, stable);
    size_t total = 0;
    const char *run = data; // first byte of this piece not yet passed
    const char *end = data + size;
    size_t held = _matched; // leading bytes of the current match that came from an earlier piece
    for (const char *p = data; p < end; ++p)
    {
        while (_matched > 0 && *p != _pattern[_matched])
        {
            size_t keep = _fallback[_matched];
            size_t released = _matched - keep;
            if (held > 0)
            {
                size_t fromHeld = released < held ? released : held;
                total += next->append(_pattern, fromHeld, false);
                held -= fromHeld;
            }
            _matched = keep;
        }
        if (*p != _pattern[_matched]) continue;
        if (++_matched < _length) continue;
        const char *start = p + 1 - (_length - held);
        if (start > run) total += next->append(run, static_cast<size_t>(start - run), stable);
        total += next->append(_replacement, _replacementLength, false);
        run = p + 1;
        _matched = 0;
        held = 0;
    }
    const char *tail = end - (_matched - held);
    if (tail > run) total += next->append(run, static_cast<size_t>(tail - run), stable);
    return total;
}

} // namespace Norvander::Filter
