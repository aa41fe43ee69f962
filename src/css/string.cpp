/*
 * Decodes a quoted token: plain stretches between backslashes are copied whole, and each hex
 * escape goes to Hex, which moves the shared position past it.
 */
#include "css/string.h"

#include <cctype>
#include <cstring>

namespace Norvander::CSS
{

namespace
{
bool isHex(char c)
{
    return isxdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

String::Hex::Hex(const char *&position, const char *end)
{
    int digits = 0;
    for (; digits < 6 && position < end && isHex(*position); ++digits, ++position)
    {
        char c = *position;
        // The bit 0x20 turns "A" to "F" into lower case: "4A" gives 4, then 4 * 16 + 10 = 74.
        unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        value = value * 16 + digit;
    }
    if (digits < 6 && position < end && *position == ' ') ++position;
}

String::String(const char *text, size_t length)
{
    // Less than two bytes cannot hold both quotes, and end would fall before p.
    if (length < 2) return;
    const char *p = text + 1;
    const char *end = text + length - 1;
    reserve(static_cast<size_t>(end - p));
    while (p < end)
    {
        const char *escape = static_cast<const char *>(memchr(p, '\\', static_cast<size_t>(end - p)));
        if (escape == nullptr)
        {
            append(p, end);
            return;
        }
        append(p, escape);
        p = escape + 1;
        // A backslash right before the closing quote is dropped.
        if (p == end) return;
        if (!isHex(*p))
        {
            push_back(*p++);
            continue;
        }
        Hex hex(p, end);
        if (hex.value != 0) push_back(static_cast<char>(hex.value & 0xFF));
    }
}

} // namespace Norvander::CSS
