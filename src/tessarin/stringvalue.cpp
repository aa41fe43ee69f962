/*
 * Reads the leading number of a text and ignores what follows: "12abc" gives 12, "abc" gives 0,
 * and a number out of range gives 0 instead of the nearest limit.
 */
#include "tessarin/stringvalue.h"

#include <cerrno>
#include <cstdlib>

namespace Tessarin
{

int64_t StringValue::toNumeric() const
{
    const char *start = _value.c_str();
    char *end = nullptr;
    // Cleared first, as strtoll leaves errno alone on success and an earlier ERANGE would zero a
    // good number.
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE) return 0;
    return number;
}

double StringValue::toDouble() const
{
    const char *start = _value.c_str();
    char *end = nullptr;
    errno = 0;
    const double number = std::strtod(start, &end);
    if (end == start || errno == ERANGE) return 0.0;
    return number;
}

} // namespace Tessarin
