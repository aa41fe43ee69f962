#pragma once
#include "sql/column.h"
#include "sql/index.h"

#include <map>
#include <memory>
#include <string>

namespace Norvander::Sql
{

/**
 * A table declaration: built with the add and set operations, then only read. The
 * engines also fill one from a live table to compare it with a declaration.
 */
class Table
{
public:
    explicit Table(std::string name) : name(std::move(name)) {}
    virtual ~Table() = default;

    /// Integer column, NOT NULL, whose default is `value` (not a width).
    void addInteger(const std::string &column, int value);
    /// 64-bit integer column, NOT NULL, whose default is `value`.
    void addBigInteger(const std::string &column, int64_t value);
    /// varchar(length), NOT NULL, default the empty text.
    void addVarchar(const std::string &column, int length);
    /// Long text, NOT NULL, default the empty text.
    void addText(const std::string &column);
    void addUniqueKey(const std::string &key, const std::string &column);
    void addUniqueKey(const std::string &key, const std::string &column1, const std::string &column2);
    void addUniqueKey(const std::string &key, const std::string &column1, const std::string &column2,
                      const std::string &column3);
    /// Moves the auto-increment flag to `column`.
    void setAutoIncrement(const std::string &column);

    /// Adds a column or a key as given; the engines use it for live tables.
    void add(std::shared_ptr<Column> column);
    void add(std::shared_ptr<Index> key);

    /// Whether this (live) table matches `declared`: the same auto-increment column,
    /// equal columns by name and equal keys by name, none more and none fewer.
    bool equals(const Table &declared) const;

    std::string name;
    std::map<std::string, std::shared_ptr<Index>> keys;
    /// Ordered by name, which is the order tables are created in.
    std::map<std::string, std::shared_ptr<Column>> columns;
    std::string autoIncrement;
    std::string primaryKey;
};

} // namespace Norvander::Sql
