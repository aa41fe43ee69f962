#include "browse/decode.h"

namespace Norvander::Browse
{

static int hexvalue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string decode(const char *text, size_t size)
{
    std::string result;
    result.reserve(size);
    for (size_t i = 0; i < size; ++i)
    {
        char c = text[i];
        if (c == '+') result.push_back(' ');
        else if (c == '%' && i + 2 < size)
        {
            result.push_back(static_cast<char>(hexvalue(text[i + 1]) * 16 + hexvalue(text[i + 2])));
            i += 2;
        }
        else result.push_back(c);
    }
    return result;
}

void encode(const char *text, size_t size, std::string &target)
{
    static const char *hex = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i)
    {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            target.push_back(static_cast<char>(c));
        else if (c == ' ') target.push_back('+');
        else
        {
            target.push_back('%');
            target.push_back(hex[c >> 4]);
            target.push_back(hex[c & 15]);
        }
    }
}

} // namespace Norvander::Browse
