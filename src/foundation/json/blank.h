#pragma once
#include <libfastjson/json.h>

#include <cstddef>

namespace Norvander::JSON
{

/// Whether the text from `from` on is only white space.
inline bool blank(const char *text, size_t from, size_t size)
{
    for (size_t index = from; index < size; ++index)
    {
        const char c = text[index];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

/// Whether what the tokener left of a text after its document is only white space: one JSON text per text.
inline bool rest(const fjson_tokener *tokener, const char *text, size_t size)
{
    return blank(text, static_cast<size_t>(tokener->char_offset), size);
}

} // namespace Norvander::JSON
