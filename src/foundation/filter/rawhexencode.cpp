#include "foundation/filter/rawhexencode.h"

namespace Norvander::Filter
{

size_t RawHexEncode::process(const char *data, size_t size, bool)
{
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        char digits[2] = {_hex[byte >> 4], _hex[byte & 0x0F]};
        total += next->append(digits, 2, false);
    }
    return total;
}

} // namespace Norvander::Filter
