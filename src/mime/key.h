#pragma once
#include "mime/istring.h"

#include <initializer_list>

namespace Norvander::Mime
{

/// A header field name.
class Key : public IString
{
public:
    using IString::IString;

    /// Whether the name is one of these (false for an empty list).
    bool matches(std::initializer_list<const char *> names) const
    {
        for (const char *name : names)
            if (*this == name) return true;
        return false;
    }
    /// The fields whose value is an address list with groups.
    bool containsTargets() const
    {
        return matches({"to", "cc", "bcc", "reply-to", "resent-to", "resent-cc", "resent-bcc", "resent-reply-to"});
    }
};

} // namespace Norvander::Mime
