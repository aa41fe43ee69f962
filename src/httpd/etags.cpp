/*
 * Collects the comma-separated tags of a conditional header and compares them with a file's
 * current tag.
 */
#include "httpd/etags.h"

#include "httpd/header.h"

#include <cstring>

namespace Norvander::Httpd
{

ETags::ETags(const Header &header, const char *name)
{
    for (const char *value = header.get(name); value; value = header.next(value))
        parse(value);
}

void ETags::parse(const char *value)
{
    while (*value)
    {
        while (*value == ' ' || *value == '\t')
            ++value;
        const char *end = strchr(value, ',');
        size_t length = end ? static_cast<size_t>(end - value) : strlen(value);
        // Only a bare "*" counts as the wildcard; with a blank after it, it is stored as a tag.
        if (length == 1 && *value == '*')
            _any = true;
        else if (length > 0)
            _tags.emplace(value, length);
        if (!end) break;
        value = end + 1;
    }
}

bool ETags::matches(const std::string &tag) const
{
    if (_any) return true;
    for (const std::string &listed : _tags)
    {
        size_t start = listed.rfind("W/", 0) == 0 ? 2 : 0;
        size_t end = listed.find_last_not_of(" \t");
        // For W/"a" with one trailing blank, start is 2 and end is 4, so the three characters "a"
        // with quotes are compared.
        if (end != std::string::npos && end >= start && listed.compare(start, end + 1 - start, tag) == 0) return true;
    }
    return false;
}

} // namespace Norvander::Httpd
