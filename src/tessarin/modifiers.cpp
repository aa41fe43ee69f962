#include "tessarin/modifiers.h"

#include "tessarin/openssl.h"

#include <algorithm>

namespace Tessarin::Internal
{

Modifiers::Modifiers(std::initializer_list<Entry> always, std::initializer_list<Entry> withOpenSSL, bool openssl)
{
    add(always);
    if (openssl) add(withOpenSSL);
}

namespace
{

/// The first entry whose name is not before `name`.
template <typename Entries> auto locate(Entries &entries, std::string_view name)
{
    return std::lower_bound(entries.begin(), entries.end(), name,
                            [](const auto &known, std::string_view name) { return known.first < name; });
}

} // namespace

void Modifiers::add(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
    {
        const std::string_view name(entry.name);
        const auto at = locate(_entries, name);
        if (at != _entries.end() && at->first == name) continue;
        _entries.emplace(at, name, entry.modifier);
    }
}

Modifier *Modifiers::find(std::string_view name) const
{
    const auto at = locate(_entries, name);
    return at != _entries.end() && at->first == name ? at->second : nullptr;
}

const Modifiers &Modifiers::builtin()
{
    // Filled as the modifier classes are written; a name missing here is an unknown
    // modifier, which leaves a value as it is.
    static const Modifiers table({}, {}, OpenSSL::instance().available());
    return table;
}

} // namespace Tessarin::Internal
