#pragma once
#include "tessarin/iterator.h"
#include "tessarin/variantvalue.h"

#include <vector>

namespace Tessarin
{

/// A list of handles. It may grow while its builder fills it, never after it is shared.
class VectorValue : public Value
{
public:
    using List = std::vector<VariantValue>;

    VectorValue() = default;
    explicit VectorValue(const List &values) : _values(values) {}
    explicit VectorValue(List &&values) : _values(std::move(values)) {}

    VectorValue &append(VariantValue value)
    {
        _values.push_back(std::move(value));
        return *this;
    }

    bool toBoolean() const override { return !_values.empty(); }
    size_t memberCount() const override { return _values.size(); }
    /// The name read as a 32-bit decimal number (leading blanks, a sign, trailing bytes ignored).
    VariantValue member(const char *name, size_t size) const override;
    VariantValue member(size_t position) const override
    {
        return position < _values.size() ? _values[position] : VariantValue();
    }
    VariantValue lookupIn(const Value &) const override { return VariantValue(); }
    Iterator *iterator() const override;

    const List &values() const { return _values; }

private:
    List _values;
};

namespace Internal
{

/// Keys are the positions 0, 1, ... as integers.
class VectorIterator : public Tessarin::Iterator
{
public:
    explicit VectorIterator(const VectorValue::List &values) : _values(values) {}

    bool valid() const override { return _position < _values.size(); }
    void next() override { ++_position; }
    VariantValue value() const override { return _values[_position]; }
    VariantValue key() const override { return VariantValue(int64_t(_position)); }

private:
    VectorValue::List _values;
    size_t _position = 0;
};

} // namespace Internal
} // namespace Tessarin
