#pragma once
#include <cctype>
#include <cstddef>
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
        reserve(size() + length);
        for (size_t i = 0; i < length; ++i)
            push_back(static_cast<char>(tolower(static_cast<unsigned char>(text[i]))));
        return *this;
    }
};

} // namespace Norvander::CSS
