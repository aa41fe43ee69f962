#pragma once
#include "sql/row.h"

#include <memory>
#include <string>

namespace Norvander::Sql
{

class Connection;
class Statement;

/**
 * All rows of one query, in the order the database returned them, held in memory.
 * The constructors run the query; a database error throws std::runtime_error with the
 * engine's text, and a statement that failed a fill or has a placeholder left throws
 * "invalid query" without running.
 */
class Rows
{
public:
    Rows(Connection *connection, const char *text, size_t size);
    Rows(Connection *connection, const std::string &text) : Rows(connection, text.data(), text.size()) {}
    explicit Rows(const Statement &statement);

    class iterator
    {
    public:
        iterator(const std::shared_ptr<const ResultImpl> *result, size_t row) : _result(result), _row(row) {}
        bool operator!=(const iterator &other) const { return _row != other._row; }
        bool operator==(const iterator &other) const { return _row == other._row; }
        Row operator*() const { return Row(*_result, _row); }
        iterator &operator++()
        {
            ++_row;
            return *this;
        }

    private:
        const std::shared_ptr<const ResultImpl> *_result;
        size_t _row;
    };

    iterator begin() const { return {&_result, 0}; }
    iterator end() const { return {&_result, _result->rows()}; }
    size_t size() const { return _result->rows(); }
    bool empty() const { return _result->rows() == 0; }
    /// For column lookups before the rows: names and `index(name)`.
    const ResultImpl &result() const { return *_result; }

private:
    std::shared_ptr<const ResultImpl> _result;
};

} // namespace Norvander::Sql
