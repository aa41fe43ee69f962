#include "dkim/headers.h"

#include <cctype>

namespace DKIM
{

namespace
{
bool separator(char c)
{
    return c == ',' || c == ';';
}
} // namespace

Headers::Headers(const char *text, size_t size) : _text(text == nullptr ? std::string() : std::string(text, size))
{
    // a NUL in the column must not cut the copy short of its names either
    bool inside = false;
    for (char &c : _text)
    {
        if (inside)
        {
            if (separator(c))
            {
                c = '\0';
                inside = false;
            }
            continue;
        }
        if (isspace(static_cast<unsigned char>(c)) || separator(c) || c == '\0') continue;
        _names.push_back(&c);
        inside = true;
    }
}

} // namespace DKIM
