#include "tessarin/doublevalue.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Tessarin
{

std::string DoubleValue::toString() const
{
    char buffer[512];
    const int written = std::snprintf(buffer, sizeof(buffer), "%.5f", _value);
    if (written <= 0) return std::string();
    std::string text(buffer, size_t(written) < sizeof(buffer) ? size_t(written) : sizeof(buffer) - 1);
    // Only a fraction loses its zeros: "nan" and "inf" have no point, and "100" keeps its own.
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

int64_t DoubleValue::toNumeric() const
{
    // Truncation of a NaN or of a number beyond 64 bits is undefined in C++; pin those down.
    if (std::isnan(_value)) return 0;
    if (_value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (_value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(_value);
}

} // namespace Tessarin
