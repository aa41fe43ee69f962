#include "tessarin/numericvalue.h"

#include <cstdio>

namespace Tessarin
{

std::string NumericValue::toString() const
{
    char buffer[24];
    const int length = std::snprintf(buffer, sizeof(buffer), "%ld", long(_value));
    return std::string(buffer, size_t(length));
}

} // namespace Tessarin
