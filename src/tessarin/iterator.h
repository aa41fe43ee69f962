#pragma once
#include "tessarin/variantvalue.h"

#include <memory>

namespace Tessarin
{

/**
 * Walks the members of a list or map. An iterator owns a copy of the handles it
 * walks, so it stays usable after the iterated value is gone. `value` and `key`
 * may only be called while `valid` is true.
 */
class Iterator
{
public:
    virtual ~Iterator() = default;
    virtual bool valid() const = 0;
    virtual void next() = 0;
    virtual VariantValue value() const = 0;
    virtual VariantValue key() const = 0;
};

namespace Internal
{

/// The iterator of one foreach loop while a template runs.
class Iterator
{
public:
    /// Takes over `iterator`, which may be null.
    explicit Iterator(Tessarin::Iterator *iterator) : _iterator(iterator) {}

    Tessarin::Iterator *get() const { return _iterator.get(); }

private:
    std::unique_ptr<Tessarin::Iterator> _iterator;
};

} // namespace Internal
} // namespace Tessarin
