/*
 * Looks entries up by name; positions and other keys become text first and take the same path. A
 * name that is absent gives a default VariantValue.
 */
#include "tessarin/mapvalue.h"

#include <cstdio>
#include <string_view>

namespace Tessarin
{

MapValue::MapValue(std::map<std::string, VariantValue> &&entries)
{
    // The source is already in this map's order, so hinting at the end avoids a search per entry.
    for (auto &[name, value] : entries)
        _entries.emplace_hint(_entries.end(), std::move(name), std::move(value));
}

VariantValue MapValue::member(const char *name, size_t size) const
{
    if (name == nullptr) return VariantValue();
    const auto found = _entries.find(std::string_view(name, size));
    return found == _entries.end() ? VariantValue() : found->second;
}

VariantValue MapValue::member(size_t position) const
{
    // Position 7 looks up "7", so an entry named "07" is not found.
    char name[24];
    const int length = std::snprintf(name, sizeof(name), "%lu", static_cast<unsigned long>(position));
    return member(name, size_t(length));
}

VariantValue MapValue::member(const Value &key) const
{
    const std::string name = key.toString();
    return member(name.data(), name.size());
}

Iterator *MapValue::iterator() const
{
    return new Internal::MapIterator(_entries);
}

} // namespace Tessarin
