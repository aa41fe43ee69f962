#include "local/suppressions.h"

#include "database/queries.h"
#include "sql/rows.h"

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

} // namespace

size_t Suppressions::Fold::operator()(std::string_view text) const
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ lower(c)) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

bool Suppressions::Fold::operator()(std::string_view one, std::string_view other) const
{
    return one.size() == other.size() && strncasecmp(one.data(), other.data(), one.size()) == 0;
}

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
    for (uint32_t position = 0; position < _suppressions.size(); ++position)
        _index[ascii(_suppressions[position].domain())].push_back(position);
}

const Suppression *Suppressions::find(const Norvander::Dns::Hostname &domain, const char *local, size_t size) const
{
    auto found = _index.find(ascii(domain));
    if (found == _index.end()) return nullptr;
    for (uint32_t position : found->second)
    {
        const Suppression &suppression = _suppressions[position];
        if (suppression.local().empty() ||
            (suppression.local().size() == size && memcmp(suppression.local().data(), local, size) == 0))
            return &suppression;
    }
    return nullptr;
}

} // namespace Local
