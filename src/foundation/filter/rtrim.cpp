#include "foundation/filter/rtrim.h"

namespace Norvander::Filter
{

size_t Rtrim::process(const char *data, size_t size, bool stable)
{
    size_t last = size;
    while (last > 0 && _set.find(data[last - 1]) != std::string::npos)
        --last;
    if (last == 0)
    {
        _tail.append(data, size);
        return 0;
    }
    size_t total = 0;
    if (!_tail.empty()) total += next->append(_tail.data(), _tail.size(), false);
    _tail.assign(data + last, size - last);
    return total + next->append(data, last, stable);
}

} // namespace Norvander::Filter
