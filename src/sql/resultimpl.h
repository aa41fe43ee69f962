#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvander::Sql
{

/**
 * The buffered rows of one query, as an engine delivers them. Every row is in memory
 * once the object exists, so the connection is free for the next statement while
 * these rows are read. Not thread-safe; read-only after construction.
 */
class ResultImpl
{
public:
    virtual ~ResultImpl() = default;

    virtual size_t rows() const = 0;
    /// The bytes of one field; a NULL field gives {nullptr, 0}. Valid as long as this object.
    virtual std::pair<const char *, size_t> field(size_t row, size_t column) const = 0;

    size_t columns() const { return _names.size(); }
    const std::string &name(size_t column) const { return _names[column]; }
    /// The column of this exact name, -1 when there is none.
    int index(const char *name) const;

protected:
    /// Called once by the engine with the result's column names.
    void names(std::vector<std::string> names);

private:
    std::vector<std::string> _names;
    std::unordered_map<std::string, int> _index;
};

/// Rows copied out of an engine that does not keep them itself (SQLite), or made up.
class CopiedResult : public ResultImpl
{
public:
    explicit CopiedResult(std::vector<std::string> names) { this->names(std::move(names)); }

    /// Appends one row; `fields` holds columns() entries, `nulls` marks NULLs.
    void append(std::vector<std::string> fields, std::vector<bool> nulls);

    size_t rows() const override { return _fields.size(); }
    std::pair<const char *, size_t> field(size_t row, size_t column) const override;

private:
    std::vector<std::vector<std::string>> _fields;
    std::vector<std::vector<bool>> _nulls;
};

} // namespace Norvander::Sql
