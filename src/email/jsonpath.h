#pragma once
/*
 * `JsonPath` (a property of the record as settings write it: a JSON Pointer, or a dotted member path where allowed;
 * immutable, read by any thread) and `Smarthost::assign` (the rewrite to another smarthost, a host name that cannot
 * be built leaving none).
 *
 * It links: as above.
 */
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <string>

namespace Email
{

/**
 * A property of a message record as the settings write it: a JSON Pointer ("/pool", "/extracted/subject") or, where
 * `dotted` allows it, a member path ("extracted.subject"). A member whose name holds a dot can only be named in the
 * pointer form. Immutable; read by several threads at once.
 */
class JsonPath
{
public:
    /**
     * The empty text is "/", the one empty member name; with `dotted`, a text that does not begin with "/" becomes
     * "/" with every "." turned into "/". Throws the pointer's "Invalid JSON pointer" (a text without "/" when not
     * `dotted`) and "No fields to access." for a pointer without parts.
     */
    JsonPath(const std::string &text, bool dotted);
    virtual ~JsonPath() = default;

    const Norvander::JSON::Pointer &pointer() const { return _pointer; }
    /// The first reference token.
    const std::string &first() const { return _pointer.parts().front().token(); }
    /// The value at the path, shared, or null when the document has none there.
    Norvander::JSON::Value resolve(const Norvander::JSON::Value &document) const { return _pointer.apply(document); }

private:
    Norvander::JSON::Pointer _pointer;
};

} // namespace Email
