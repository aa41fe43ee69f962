#include "foundation/filter/newlineconverter.h"

#include "foundation/filter/lineends.h"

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
    if (_mode == 0)
    {
        // CR LF pairs pass in whole runs; only lone line ends stop the scan. The last byte is left out of it, as
        // nothing that follows it can be seen. The scan may take an LF at p for lone: p follows the LF of a pair
        // or a lone line end, never the CR of a pair.
        const char *last = end - 1;
        while (p < last)
        {
            const char *hit = LineEnds::irregular(p, last, false);
            if (hit == last) break;
            if (hit > run) total += next->append(run, static_cast<size_t>(hit - run), stable);
            total += next->append(_newline, _length, true);
            p = run = hit + 1;
        }
        if (p <= last && (*last == '\r' || (*last == '\n' && !(last > data && last[-1] == '\r'))))
        {
            if (last > run) total += next->append(run, static_cast<size_t>(last - run), stable);
            total += next->append(_newline, _length, true);
            run = end;
        }
        if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
        _lastCR = *last == '\r';
        return total;
    }
    // Mode 1 looks only for CR (a lone LF already is the target), each searched
    // with memchr.
    auto find = [end](const char *from, char c)
    {
        auto *hit = static_cast<const char *>(memchr(from, c, static_cast<size_t>(end - from)));
        return hit != nullptr ? hit : end;
    };
    const char *cr = find(p, '\r');
    while (cr < end)
    {
        bool pair = cr + 1 < end && cr[1] == '\n';
        if (cr > run) total += next->append(run, static_cast<size_t>(cr - run), stable);
        total += next->append(_newline, _length, true);
        run = cr + (pair ? 2 : 1);
        cr = find(run, '\r');
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    _lastCR = end[-1] == '\r';
    return total;
}

} // namespace Norvander::Filter
