#include "amqp/addresses/addresses.h"

#include <strings.h>

#include <cctype>

namespace RabbitMQ
{

namespace
{

// The length of a scheme that starts at position, 0 when none does.
size_t scheme(const std::string &text, size_t position)
{
    for (const char *name : {"amqps://", "amqp://"})
    {
        size_t length = std::char_traits<char>::length(name);
        if (text.size() - position >= length && strncasecmp(text.c_str() + position, name, length) == 0) return length;
    }
    return 0;
}

} // namespace

Addresses::Addresses(const std::string &text)
{
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', comma + 1))
    {
        size_t next = comma + 1;
        if (next < text.size() && isspace(static_cast<unsigned char>(text[next]))) ++next;
        if (next >= text.size() || scheme(text, next) == 0) continue;
        emplace_back(text.substr(start, comma - start));
        start = next;
        comma = next - 1;
    }
    emplace_back(text.substr(start));
}

} // namespace RabbitMQ
