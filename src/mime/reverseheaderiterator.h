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

/// Like HeaderIterator, counted from the last line (index 0) towards the first.
class ReverseHeaderIterator : public Encodable
{
public:
    ReverseHeaderIterator(const Header *header, uint64_t index, const String &name = String())
        : header(const_cast<Header *>(header)), index(index), name(name)
    {
    }

    bool valid() const;
    const Line &line() const;
    const Line &operator*() const { return line(); }
    const Line *operator->() const { return &line(); }
    const Key &key() const;
    const Value &value() const;
    ReverseHeaderIterator &operator++();
    ReverseHeaderIterator operator++(int);
    bool operator==(const ReverseHeaderIterator &other) const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    Header *header;
    uint64_t index;
    String name;
};

} // namespace Norvander::Mime
