#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ctype.h>
#include <string>

namespace Norvander::CSS
{

/// A string that takes text lower-cased byte by byte (the C library's `tolower`).
class Lowercase : public std::string
{
public:
    using std::string::string;

    /// Appends `text` lower-cased; what the string holds already stays.
    Lowercase &assign(const char *text, size_t length)
    {
        size_t start = size();
        resize(start + length);
        // tolower's own table for the thread's locale, read once: a call per byte costs more than the scan
        const int32_t *table = *__ctype_tolower_loc();
        char *out = data() + start;
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
        return *this;
    }
};

} // namespace Norvander::CSS
