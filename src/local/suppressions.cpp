#include "local/suppressions.h"

#include "database/queries.h"
#include "sql/rows.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Local
{

namespace
{

inline unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

std::string_view ascii(const Norvander::Dns::Hostname &name)
{
    return name.ascii() == nullptr ? std::string_view() : std::string_view(name.ascii());
}

constexpr uint64_t prime = 1099511628211ull;

// FNV-1a over the domain folded to ASCII lower case, as the walk compares domains;
// an address goes on with a separator and its local part's exact bytes.
uint64_t hashed(std::string_view domain, const char *local, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : domain)
        hash = (hash ^ lower(c)) * prime;
    if (local != nullptr)
    {
        hash = (hash ^ 0x100) * prime;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<unsigned char>(local[i])) * prime;
    }
    // the low bits pick the slot: spread the high ones into them
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

bool same(const Suppression &suppression, std::string_view domain, const char *local, size_t size)
{
    std::string_view mine = ascii(suppression.domain());
    if (mine.size() != domain.size() || strncasecmp(mine.data(), domain.data(), domain.size()) != 0) return false;
    if (local == nullptr) return suppression.local().empty();
    return !suppression.local().empty() && suppression.local().size() == size &&
           memcmp(suppression.local().data(), local, size) == 0;
}

} // namespace

Suppressions::Suppressions(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_suppressions))
    {
        // a disabled row leaves no trace, not even in the hash
        if (!static_cast<bool>(row["enabled"])) continue;
        _hash.add(row);
        try
        {
            _suppressions.emplace_back(row);
        }
        catch (const std::exception &)
        {
            // the other rows still protect their recipients
        }
    }
    // views into the vector: only once it no longer grows
    size_t capacity = 16;
    while (capacity < 2 * _suppressions.size())
        capacity *= 2;
    _slots.resize(capacity);
    _mask = capacity - 1;
    for (uint32_t position = 0; position < _suppressions.size(); ++position)
    {
        const Suppression &suppression = _suppressions[position];
        std::string_view domain = ascii(suppression.domain());
        const char *local = suppression.local().empty() ? nullptr : suppression.local().data();
        uint64_t hash = hashed(domain, local, suppression.local().size());
        // a key that is there already keeps its earlier row
        if (lookup(hash, domain, local, suppression.local().size()) != none) continue;
        uint64_t slot = hash & _mask;
        while (_slots[slot].position != none)
            slot = (slot + 1) & _mask;
        _slots[slot] = {hash, position};
    }
}

uint32_t Suppressions::lookup(uint64_t hash, std::string_view domain, const char *local, size_t size) const
{
    for (uint64_t slot = hash & _mask; _slots[slot].position != none; slot = (slot + 1) & _mask)
        if (_slots[slot].hash == hash && same(_suppressions[_slots[slot].position], domain, local, size))
            return _slots[slot].position;
    return none;
}

const Suppression *Suppressions::find(const Norvander::Dns::Hostname &domain, const char *local, size_t size) const
{
    std::string_view name = ascii(domain);
    uint32_t first = lookup(hashed(name, nullptr, 0), name, nullptr, 0);
    // an empty local part can only meet a whole domain
    if (size > 0) first = std::min(first, lookup(hashed(name, local, size), name, local, size));
    return first == none ? nullptr : &_suppressions[first];
}

} // namespace Local
