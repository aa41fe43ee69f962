/*
 * Splits each "cookie" line at ";" and hands every piece to the inherited add, which decodes and
 * stores it.
 */
#include "httpd/cookies.h"

#include "httpd/header.h"

#include <cstring>

namespace Norvander::Httpd
{

Cookies::Cookies(const Header &header)
{
    for (const char *value = header.get("cookie"); value; value = header.next(value))
        parse(value, strlen(value));
}

void Cookies::parse(const char *text, size_t size)
{
    size_t at = 0;
    while (at < size)
    {
        while (at < size && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const char *end = static_cast<const char *>(memchr(text + at, ';', size - at));
        size_t length = end ? static_cast<size_t>(end - (text + at)) : size - at;
        add(text + at, length);
        // Steps over the ";" as well; after the last pair this passes size, which ends the loop.
        at += length + 1;
    }
}

} // namespace Norvander::Httpd
