/*
 * Cuts each piece before every byte that needs escaping and sends the escape byte in between,
 * keeping no state between calls.
 */
#include "foundation/filter/escape.h"

namespace Norvander::Filter
{

size_t Escape::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    for (const char *p = data; p < end; ++p)
    {
        if (*p != '\0' && strchr(_set, *p) == nullptr) continue;
        if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
        total += next->append(&_escape, 1, false);
        // With "." in the set and "!" as the escape byte, "a.b" reaches the sink as "a", "!" and
        // ".b".
        run = p; // the set byte starts the next run
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    return total;
}

} // namespace Norvander::Filter
