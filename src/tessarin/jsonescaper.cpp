#include "tessarin/escaper.h"

namespace Tessarin::Internal
{

namespace
{

/// The character of a "\u" escape at `digits`, or -1 when it is not four hex digits or not ASCII.
int ascii(const char *digits)
{
    int code = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int digit = Escaper::hexadecimal(digits[i]);
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code < 0x80 ? code : -1;
}

/// The byte of the escape at `at` (a backslash), leaving `at` on its last character; -1 for one that ends decoding.
int unescape(const char *&at)
{
    switch (at[1])
    {
    case '"':
        ++at;
        return '"';
    case '/':
        ++at;
        return '/';
    case '\\':
        ++at;
        return '\\';
    case 'b':
        ++at;
        return '\b';
    case 'f':
        ++at;
        return '\f';
    case 'n':
        ++at;
        return '\n';
    case 'r':
        ++at;
        return '\r';
    case 't':
        ++at;
        return '\t';
    case 'u':
    {
        // Only what encode writes; any other code point stops like an unknown escape.
        const int code = ascii(at + 2);
        if (code >= 0) at += 5;
        return code;
    }
    default:
        return -1;
    }
}

} // namespace

std::string &JsonEscaper::encode(std::string &text) const
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '\b':
            result += "\\b";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\r':
            result += "\\r";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        default:
            if (c < 0x20)
            {
                // The only form a JSON reader takes for the other control bytes.
                result += "\\u00";
                result.push_back(digits[c >> 4]);
                result.push_back(digits[c & 15]);
            }
            else
                result.push_back(char(c));
        }
    }
    text.swap(result);
    return text;
}

std::string &JsonEscaper::decode(std::string &text) const
{
    // Read as a C string: an embedded NUL byte ends the text.
    const char *at = text.c_str();
    std::string result;
    result.reserve(text.size());
    for (; *at != '\0'; ++at)
    {
        if (*at != '\\')
        {
            result.push_back(*at);
            continue;
        }
        const int decoded = unescape(at);
        if (decoded < 0) break;
        result.push_back(char(decoded));
    }
    text.swap(result);
    return text;
}

} // namespace Tessarin::Internal
