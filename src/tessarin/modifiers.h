#pragma once
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessarin
{
class Modifier;
}

namespace Tessarin::Internal
{

/**
 * The built-in modifiers by name: one table for the process, shared by every
 * `Tessarin::Data`, so building a data set per log record or per message costs
 * nothing for them. Read-only once built; lookups allocate nothing.
 */
class BuiltinModifiers
{
public:
    struct Entry
    {
        const char *name;
        Modifier *modifier;
    };

    /// The OpenSSL ones only when `openssl` is true; of a repeated name the first entry stays.
    BuiltinModifiers(std::initializer_list<Entry> always, std::initializer_list<Entry> withOpenSSL, bool openssl);

    /// The table of every `Data`, built at its first use.
    static const BuiltinModifiers &builtin();

    /// Null when no built-in modifier has that name (names are case-sensitive).
    Modifier *find(std::string_view name) const;
    size_t size() const { return _entries.size(); }

private:
    void add(std::initializer_list<Entry> entries);

    /// Sorted by name.
    std::vector<std::pair<std::string_view, Modifier *>> _entries;
};

} // namespace Tessarin::Internal
