/*
 * Percent-encodes text byte by byte for a URL and turns it back, with a space written as '+'. Both
 * directions build a second string, swap it into the caller's and return that same reference.
 */
#include "tessarin/escaper.h"

namespace Tessarin::Internal
{

namespace
{

bool plain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

} // namespace

std::string &UrlEscaper::encode(std::string &text) const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    // The unsigned type keeps both digit indexes within 0 to 15 for bytes from 0x80 up; '/' (0x2F)
    // becomes "%2F".
    for (unsigned char c : text)
    {
        if (plain(c))
            result.push_back(char(c));
        else if (c == ' ')
            result.push_back('+');
        else
        {
            result.push_back('%');
            result.push_back(digits[c >> 4]);
            result.push_back(digits[c & 15]);
        }
    }
    text.swap(result);
    return text;
}

std::string &UrlEscaper::decode(std::string &text) const
{
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        // A '%' not followed by two hexadecimal digits is kept as it stands: in "a%2" the length
        // test fails, 1 + 2 < 3.
        if (c == '%' && at + 2 < text.size() && hexadecimal(text[at + 1]) >= 0 && hexadecimal(text[at + 2]) >= 0)
        {
            result.push_back(char(hexadecimal(text[at + 1]) * 16 + hexadecimal(text[at + 2])));
            at += 2;
        }
        else
            result.push_back(c == '+' ? ' ' : c);
    }
    text.swap(result);
    return text;
}

} // namespace Tessarin::Internal
