#pragma once
#include "mime/encodable.h"
#include "mime/string.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

class Header;
class Key;
class Line;
class Value;

/// A position in a header, optionally visiting only lines of one name; positions shift when lines are added or removed.
class HeaderIterator : public Encodable
{
public:
    HeaderIterator(const Header *header, uint64_t index, const String &name = String())
        : header(const_cast<Header *>(header)), index(index), name(name)
    {
    }

    bool valid() const;
    const Line &operator*() const;
    const Line *operator->() const { return &**this; }
    const Key &key() const;
    const Value &value() const;
    HeaderIterator &operator++();
    HeaderIterator operator++(int);
    bool operator==(const HeaderIterator &other) const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    Header *header;
    uint64_t index;
    String name;
};

} // namespace Norvander::Mime
