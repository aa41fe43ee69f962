/*
 * Looks up columns by name and stores copied rows, with values and NULL flags in parallel vectors
 * that share one row number.
 */
#include "sql/resultimpl.h"

namespace Norvander::Sql
{

int ResultImpl::index(const char *name) const
{
    auto found = _index.find(name);
    return found == _index.end() ? -1 : found->second;
}

void ResultImpl::names(std::vector<std::string> names)
{
    _names = std::move(names);
    // With a name twice, the first column of that name answers.
    for (size_t i = _names.size(); i-- > 0;)
        _index[_names[i]] = static_cast<int>(i);
}

void CopiedResult::append(std::vector<std::string> fields, std::vector<bool> nulls)
{
    _fields.push_back(std::move(fields));
    _nulls.push_back(std::move(nulls));
}

// Neither index is checked here: callers stay below rows() and columns().
std::pair<const char *, size_t> CopiedResult::field(size_t row, size_t column) const
{
    // The flag tells NULL from an empty text, whose pointer is not null.
    if (_nulls[row][column]) return {nullptr, 0};
    const auto &field = _fields[row][column];
    return {field.data(), field.size()};
}

} // namespace Norvander::Sql
