#pragma once
#include "mime/encodable.h"
#include "mime/istring.h"

#include <cstdint>

namespace Norvander::Mime
{

class Header;
class Key;
class Line;
class Value;

/**
 * What the forward and the reverse header iterator share: a position (not a
 * pointer, so adding or removing lines shifts what it points at) and an optional
 * name that restricts the lines visited. `Self::line()` maps the position to a line.
 * `Owner` is always Header; as a parameter it lets this header stand before Header's.
 */
template <class Self, class Owner = Header> class HeaderPosition : public Encodable
{
public:
    HeaderPosition(const Owner *header, uint64_t index, const String &name)
        : header(const_cast<Owner *>(header)), index(index), name(name)
    {
    }

    bool valid() const { return index < header->size(); }
    const Line &operator*() const { return self().line(); }
    const Line *operator->() const { return &self().line(); }
    const Key &key() const { return self().line().key; }
    const Value &value() const { return self().line().value; }

    Self &operator++()
    {
        ++index;
        if (!name.empty())
            while (valid() && !(key() == IString(name)))
                ++index;
        return static_cast<Self &>(*this);
    }
    Self operator++(int)
    {
        Self before = self();
        if (valid()) ++*this;
        return before;
    }
    /// Two positions past the end are equal whatever their index.
    friend bool operator==(const Self &a, const Self &b)
    {
        return a.header == b.header && (a.index == b.index || (!a.valid() && !b.valid()));
    }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override
    {
        return self().line().encode(capabilities, result, persistent);
    }

    Owner *header;
    uint64_t index;
    String name;

private:
    const Self &self() const { return static_cast<const Self &>(*this); }
};

} // namespace Norvander::Mime
