/*
 * Turns encoded "name=value" text into map entries for the classes derived from it. A pair is cut
 * at its first "=" before either half is decoded, so an encoded "%3D" stays part of its name or
 * value.
 */
#include "httpd/decoded.h"

#include <cctype>
#include <cstring>

namespace Norvander::Httpd
{

namespace
{

int nibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    // Lowercase "a" is 97, so subtracting 87 gives 10, and "F" gives 15.
    return std::tolower(static_cast<unsigned char>(c)) - 87;
}

} // namespace

std::string Decoded::decode(const char *text, size_t size)
{
    std::string result;
    result.reserve(size);
    for (size_t i = 0; i < size; ++i)
    {
        char c = text[i];
        if (c == '+')
            result.push_back(' ');
        else if (c != '%')
            result.push_back(c);
        else if (size - i > 2)
        {
            // For "%41" this is (4 << 4) + 1 = 65, the letter "A".
            result.push_back(static_cast<char>((nibble(text[i + 1]) << 4) + nibble(text[i + 2])));
            i += 2;
        }
        else
            break;
    }
    return result;
}

void Decoded::add(const char *pair, size_t size)
{
    const char *equals = static_cast<const char *>(memchr(pair, '=', size));
    if (!equals) return;
    add(pair, static_cast<size_t>(equals - pair), equals + 1, size - static_cast<size_t>(equals + 1 - pair));
}

void Decoded::add(const char *name, size_t nameSize, const char *value, size_t valueSize)
{
    _map.emplace(decode(name, nameSize), decode(value, valueSize));
}

const char *Decoded::get(const char *name) const
{
    auto found = _map.find(name);
    return found == _map.end() ? nullptr : found->second.c_str();
}

} // namespace Norvander::Httpd
