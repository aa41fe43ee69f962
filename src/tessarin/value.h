#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tessarin
{

class Iterator;
class VariantValue;

/**
 * What a template reads: a variable, the result of an expression or modifier, a
 * member of a list or map. Values never change once built and never fail to
 * convert; a missing member is a null value. Compiled templates call these
 * operations through the vtable, so their order is part of the run time's ABI.
 */
class Value
{
public:
    virtual ~Value() = default;

    /// True when arithmetic with this value is done in double precision.
    virtual bool arithmeticFloat() const { return false; }
    virtual std::string toString() const { return std::string(); }
    virtual int64_t toNumeric() const { return 0; }
    virtual int64_t toInteger() const { return toNumeric(); }
    virtual bool toBoolean() const { return false; }
    virtual double toDouble() const { return 0.0; }
    virtual size_t memberCount() const { return 0; }
    /// `name` is `size` bytes and need not end in a NUL byte.
    virtual VariantValue member(const char *name, size_t size) const;
    virtual VariantValue member(size_t position) const;
    /// Asks the key: the key's `lookupIn` with this value as the container.
    virtual VariantValue member(const Value &key) const;
    /// This value as a key into `container`: by default its text names the member.
    virtual VariantValue lookupIn(const Value &container) const;
    /// A new iterator that the caller deletes, or null when this value has no members to walk.
    virtual Iterator *iterator() const { return nullptr; }
};

} // namespace Tessarin
