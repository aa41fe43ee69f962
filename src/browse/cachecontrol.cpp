#include "browse/cachecontrol.h"

#include <strings.h>

#include <cstring>
#include <functional>

namespace Norvander::Browse
{

static bool separator(char c)
{
    return c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

/// Calls the function for each token until it returns true.
static bool tokens(const char *text, const std::function<bool(const char *, size_t)> &function)
{
    const char *p = text;
    while (*p != '\0' && separator(*p))
        ++p;
    while (*p != '\0')
    {
        const char *start = p;
        while (*p != '\0' && !separator(*p))
            ++p;
        if (function(start, static_cast<size_t>(p - start))) return true;
        while (*p != '\0' && separator(*p))
            ++p;
    }
    return false;
}

bool CacheControl::has(const char *name) const
{
    size_t length = strlen(name);
    return tokens(_text, [&](const char *token, size_t size)
                  { return size == length && strncasecmp(token, name, length) == 0; });
}

std::optional<uint32_t> CacheControl::value(const char *name) const
{
    size_t length = strlen(name);
    std::optional<uint32_t> result;
    tokens(_text,
           [&](const char *token, size_t size)
           {
               if (size <= length || token[length] != '=' || strncasecmp(token, name, length) != 0) return false;
               uint32_t number = 0;
               for (size_t i = length + 1; i < size && token[i] >= '0' && token[i] <= '9'; ++i)
                   number = number * 10 + static_cast<uint32_t>(token[i] - '0');
               result = number;
               return true;
           });
    return result;
}

std::optional<uint32_t> CacheControl::maxAge() const
{
    auto shared = value("s-maxage");
    if (shared && *shared != 0) return shared;
    return value("max-age");
}

} // namespace Norvander::Browse
