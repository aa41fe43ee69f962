#pragma once
#include "tessarin/iterator.h"
#include "tessarin/variantvalue.h"

#include <functional>
#include <map>
#include <string>

namespace Tessarin
{

/**
 * Handles by name, in byte-wise order of the names. It may be filled while its
 * builder holds it, never after it is shared. Lookups by name allocate nothing.
 */
class MapValue : public Value
{
public:
    using Map = std::map<std::string, VariantValue, std::less<>>;

    MapValue() = default;
    explicit MapValue(Map &&entries) : _entries(std::move(entries)) {}
    explicit MapValue(const std::map<std::string, VariantValue> &entries) : _entries(entries.begin(), entries.end()) {}
    explicit MapValue(std::map<std::string, VariantValue> &&entries);

    /// Adds an entry unless the name is present: the first value of a name stays. True when added.
    bool emplace(std::string name, VariantValue value)
    {
        return _entries.emplace(std::move(name), std::move(value)).second;
    }

    bool toBoolean() const override { return !_entries.empty(); }
    size_t memberCount() const override { return _entries.size(); }
    VariantValue member(const char *name, size_t size) const override;
    /// The entry named by the position in decimal.
    VariantValue member(size_t position) const override;
    /// Every kind of key is looked up by its text.
    VariantValue member(const Value &key) const override;
    VariantValue lookupIn(const Value &) const override { return VariantValue(); }
    Iterator *iterator() const override;

    const Map &entries() const { return _entries; }

private:
    Map _entries;
};

namespace Internal
{

/// Walks the names in byte-wise order; keys are string values.
class MapIterator : public Tessarin::Iterator
{
public:
    explicit MapIterator(const MapValue::Map &entries) : _entries(entries), _position(_entries.begin()) {}

    bool valid() const override { return _position != _entries.end(); }
    void next() override { ++_position; }
    VariantValue value() const override { return _position->second; }
    VariantValue key() const override { return VariantValue(_position->first); }

private:
    MapValue::Map _entries;
    MapValue::Map::const_iterator _position;
};

} // namespace Internal
} // namespace Tessarin
