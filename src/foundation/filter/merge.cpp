#include "foundation/filter/merge.h"

namespace Norvander::Filter
{

size_t Merge::process(const char *data, size_t size, bool stable)
{
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    for (const char *p = data; p < end; ++p)
    {
        if (_set.find(*p) == std::string::npos)
        {
            _inRun = false;
            continue;
        }
        if (!_inRun)
        {
            total += next->append(run, static_cast<size_t>(p - run), stable);
            total += next->append(_replacement.data(), _replacement.size(), false);
            _inRun = true;
        }
        run = p + 1;
    }
    return total + next->append(run, static_cast<size_t>(end - run), stable);
}

} // namespace Norvander::Filter
