#pragma once
#include <set>
#include <string>
#include <vector>

namespace Norvander::Sql
{

/// One declared or live key.
class Index
{
public:
    Index(std::string name, std::vector<std::string> columns, bool unique)
        : columns(std::move(columns)), name(std::move(name)), unique(unique),
          names(this->columns.begin(), this->columns.end())
    {
    }
    virtual ~Index() = default;

    /// Same column count, same unique flag and each of the other's columns among these.
    bool equals(const Index &other) const;

    /// The columns in key order.
    std::vector<std::string> columns;
    std::string name;
    bool unique;
    std::set<std::string> names;
};

} // namespace Norvander::Sql
