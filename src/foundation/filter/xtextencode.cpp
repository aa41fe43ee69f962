#include "foundation/filter/xtextencode.h"

namespace Norvander::Filter
{

size_t XtextEncode::process(const char *data, size_t size, bool)
{
    if (data == nullptr || size == 0) return 0;
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
    {
        char c = data[i];
        if (c >= '!' && c <= '~' && c != '+' && c != '=')
            total += next->append(&c, 1, false);
        else
        {
            total += next->append("+", 1, false);
            total += _hex.process(&c, 1, false);
        }
    }
    return total;
}

} // namespace Norvander::Filter
