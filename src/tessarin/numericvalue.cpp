#include "tessarin/numericvalue.h"

#include <charconv>

namespace Tessarin
{

// The same digits as printf's "%ld", without the format parser: log formats write many numbers.
std::string NumericValue::toString() const
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), _value).ptr;
    return std::string(buffer, end);
}

} // namespace Tessarin
