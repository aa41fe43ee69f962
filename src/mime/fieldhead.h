#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/**
 * The head of a Content-Type or Content-Disposition value, the part before its
 * parameters: leading white space is skipped and every byte before the first ";"
 * goes to `take`, which may throw. Sets the start, the length (what `take`
 * accepted) and `consumed` (past the ";", or the size).
 */
template <class Take>
void scanHead(const char *text, size_t size, const char *&start, uint64_t &length, uint64_t &consumed, Take take)
{
    size_t i = 0;
    while (i < size && isspace(static_cast<unsigned char>(text[i])))
        ++i;
    start = text + i;
    consumed = size;
    for (; i < size; ++i)
    {
        if (text[i] == ';')
        {
            consumed = i + 1;
            return;
        }
        take(text + i);
        ++length;
    }
}

} // namespace Norvander::Mime
