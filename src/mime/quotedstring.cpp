#include "mime/quotedstring.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

QuotedString::QuotedString(const char *data, size_t size)
{
    if (size == 0 || data[0] != '"') return;
    for (size_t i = 1; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x80) eightbit = true;
        if (byte == '"')
        {
            this->size = i + 1;
            return;
        }
        if (byte == '\r' || byte == '\n') continue; // a fold inside the string disappears
        if (byte == '\\')
        {
            if (++i == size)
                throw std::runtime_error("invalid quoted string (escaped character missing after backslash)");
            if (static_cast<unsigned char>(data[i]) >= 0x80) eightbit = true;
            value.push_back(data[i]);
        }
        else if (isspace(byte))
            value.push_back(' ');
        else
            value.push_back(static_cast<char>(byte));
    }
    throw std::runtime_error("unfinished quoted string");
}

} // namespace Norvander::Mime
