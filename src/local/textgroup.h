#pragma once
/*
 * What MX-pattern and IP-range groups share: a group row (id and name) with the
 * distinct texts of its own rows, and the list of all groups of one table. A group
 * that cannot be built is left out of the list, silently, while its row still counts
 * in the list's hash.
 */
#include "database/hash.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace Local
{

class TextGroup
{
public:
    virtual ~TextGroup() = default;

    uint64_t id() const { return _id; }
    const std::string &name() const { return _name; }
    /// Over every text row, also the ones left out.
    const Database::Hash &hash() const { return _hash; }

protected:
    /// How a group judges one text: the text to keep, or none to leave it out.
    using Accept = std::optional<std::string> (*)(const TextGroup &group, const std::string &text);

    /// Reads the texts of `column` that `query` gives for the group's id; throws when the
    /// query fails, an id beyond the signed 32-bit range included.
    TextGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row, const char *query,
              const char *column, Accept accept);

    /// Byte-wise ordered, each once.
    const std::set<std::string> &texts() const { return _texts; }

private:
    uint64_t _id;
    std::string _name;
    std::set<std::string> _texts;
    Database::Hash _hash;
};

template <typename Group> class TextGroups
{
public:
    virtual ~TextGroups() = default;

    /// In row order.
    const std::vector<Group> &groups() const { return _groups; }
    /// Every group row, each loaded group's hash after its row.
    const Database::Hash &hash() const { return _hash; }

protected:
    /// A failing group query throws.
    TextGroups(Norvander::Sql::Connection &connection, const char *query);

private:
    std::vector<Group> _groups;
    Database::Hash _hash;
};

} // namespace Local
