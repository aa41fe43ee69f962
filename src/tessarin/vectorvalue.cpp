#include "tessarin/vectorvalue.h"

#include <cstdint>

namespace Tessarin
{

namespace
{

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Reads a 32-bit decimal number the way strtol would, without needing a NUL byte; false when there is none.
bool position(const char *name, size_t size, int64_t &result)
{
    size_t at = 0;
    while (at < size && blank(name[at]))
        ++at;
    bool negative = false;
    if (at < size && (name[at] == '+' || name[at] == '-')) negative = name[at++] == '-';
    if (at == size || name[at] < '0' || name[at] > '9') return false;
    int64_t number = 0;
    for (; at < size && name[at] >= '0' && name[at] <= '9'; ++at)
    {
        number = number * 10 + (name[at] - '0');
        if (number > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    result = number;
    return true;
}

} // namespace

VariantValue VectorValue::member(const char *name, size_t size) const
{
    int64_t number = 0;
    if (name == nullptr || !position(name, size, number)) return VariantValue();
    // A negative number becomes a huge position, which is past the end.
    return member(size_t(uint64_t(number)));
}

Iterator *VectorValue::iterator() const
{
    return new Internal::VectorIterator(_values);
}

} // namespace Tessarin
