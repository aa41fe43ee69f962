#pragma once
#include <string>
#include <string_view>

namespace Norvander::Sql
{

/// Lower-case hexadecimal digits of the bytes, for binary literals.
inline std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

} // namespace Norvander::Sql
