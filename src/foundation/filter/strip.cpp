#include "foundation/filter/strip.h"

namespace Norvander::Filter
{

size_t Strip::process(const char *data, size_t size, bool stable)
{
    size_t total = 0;
    const char *end = data + size;
    const char *p = data;
    while (p < end)
    {
        const char *run = p;
        while (p < end && *p != '\0' && strchr(_set, *p) == nullptr)
            ++p;
        if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
        while (p < end && (*p == '\0' || strchr(_set, *p) != nullptr))
            ++p;
    }
    return total;
}

} // namespace Norvander::Filter
