#pragma once
#include "mime/string.h"

#include <strings.h>

namespace Norvander::Mime
{

/// A view compared without regard to ASCII case, and only at equal length; the key of case-insensitive maps.
class IString : public String
{
public:
    using String::String;
    IString(const String &other) : String(other) {}

    bool operator==(const IString &other) const { return equals(other.data, other.size); }
    bool operator==(const char *text) const { return equals(text, text == nullptr ? 0 : strlen(text)); }
    /// The shorter view first when one is a prefix of the other.
    bool operator<(const IString &other) const
    {
        size_t common = size < other.size ? size : other.size;
        int compared = common == 0 ? 0 : strncasecmp(data, other.data, common);
        return compared != 0 ? compared < 0 : size < other.size;
    }

    bool equals(const char *text, size_t length) const
    {
        return size == length && (size == 0 || strncasecmp(data, text, size) == 0);
    }
};

} // namespace Norvander::Mime
