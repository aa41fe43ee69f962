/*
 * Scans text by pointer and length, so callers can work on part of a line that has no terminating
 * zero.
 */
#include "dns/resolver/lines.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace DNS
{

namespace
{
bool white(char c)
{
    // isspace is undefined for negative values other than EOF, which a plain char may hold.
    return isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

size_t linesize(const char *text, size_t length)
{
    while (length > 0 && white(text[length - 1]))
        --length;
    return length;
}

size_t whitesize(const char *text, size_t length)
{
    size_t count = 0;
    while (count < length && white(text[count]))
        ++count;
    return count;
}

const char *findwhite(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (white(text[i])) return text + i;
    return nullptr;
}

size_t check(const char *line, size_t length, const char *keyword)
{
    size_t size = strlen(keyword);
    // "search" alone gives 0, while "search  a" gives 6 + 2 = 8, the offset of the value.
    if (length <= size || strncasecmp(line, keyword, size) != 0) return 0;
    size_t spaces = whitesize(line + size, length - size);
    return spaces == 0 ? 0 : size + spaces;
}

} // namespace DNS
