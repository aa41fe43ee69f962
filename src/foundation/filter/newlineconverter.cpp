#include "foundation/filter/newlineconverter.h"

#include <algorithm>
#include <cstring>

namespace Norvander::Filter
{

size_t NewlineConverter::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    const char *p = data;
    const char *end = data + size;
    if (_lastCR && *p == '\n') ++p;
    size_t total = 0;
    const char *run = p;
    // Mode 0 looks for CR and LF, mode 1 only for CR (a lone LF already is the
    // target); each byte is searched with memchr and its next place kept.
    auto find = [end](const char *from, char c)
    {
        auto *hit = static_cast<const char *>(memchr(from, c, static_cast<size_t>(end - from)));
        return hit != nullptr ? hit : end;
    };
    const char *cr = find(p, '\r');
    const char *lf = _mode == 0 ? find(p, '\n') : end;
    while (p < end)
    {
        if (cr < p) cr = find(p, '\r');
        if (_mode == 0 && lf < p) lf = find(p, '\n');
        const char *hit = std::min(cr, lf);
        if (hit == end) break;
        bool pair = *hit == '\r' && hit + 1 < end && hit[1] == '\n';
        if (pair && _mode == 0)
        {
            p = hit + 2;
            continue;
        }
        if (hit > run) total += next->append(run, static_cast<size_t>(hit - run), stable);
        total += next->append(_newline, _length, true);
        p = run = hit + (pair ? 2 : 1);
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    _lastCR = end[-1] == '\r';
    return total;
}

} // namespace Norvander::Filter
