#pragma once
#include "foundation/json/value.h"

#include <string>

namespace Tests
{

/// A value's JSON text without the blanks the library puts between tokens, so that
/// expected texts can be written compactly; blanks inside strings stay.
inline std::string compact(const Norvander::JSON::Value &value)
{
    std::string result;
    bool quoted = false, escaped = false;
    for (const char *p = value.c_str(); p && *p; ++p)
    {
        if (quoted)
        {
            if (escaped)
                escaped = false;
            else if (*p == '\\')
                escaped = true;
            else if (*p == '"')
                quoted = false;
        }
        else if (*p == '"')
            quoted = true;
        else if (*p == ' ')
            continue;
        result += *p;
    }
    return result;
}

} // namespace Tests
