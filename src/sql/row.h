#pragma once
#include "sql/cell.h"
#include "sql/resultimpl.h"

#include <memory>
#include <string>

namespace Norvander::Sql
{

/// One row of a result. It shares the result, so its cells stay valid while it lives.
class Row
{
public:
    Row(std::shared_ptr<const ResultImpl> result, size_t row) : _result(std::move(result)), _row(row) {}

    size_t size() const { return _result->columns(); }
    const std::string &name(size_t column) const { return _result->name(column); }
    /// The column of this exact name, -1 when there is none.
    int index(const char *name) const { return _result->index(name); }

    /// Out of range reads as the empty text.
    Cell operator[](size_t column) const;
    Cell operator[](int column) const { return column < 0 ? Cell() : (*this)[static_cast<size_t>(column)]; }
    Cell operator[](const char *name) const { return (*this)[_result->index(name)]; }
    Cell operator[](const std::string &name) const { return (*this)[name.c_str()]; }

private:
    std::shared_ptr<const ResultImpl> _result;
    size_t _row;
};

} // namespace Norvander::Sql
