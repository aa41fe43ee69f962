#include "sql/table.h"

namespace Norvander::Sql
{

bool Column::equals(const Column &declared) const
{
    if (name != declared.name || !compatible(declared.type)) return false;
    if (type == Type::varchar && length != declared.length) return false;
    if (autoIncrement != declared.autoIncrement || primaryKey != declared.primaryKey) return false;
    if (autoIncrement) return true;
    if (notNull != declared.notNull) return false;
    return !notNull || value == declared.value;
}

bool Index::equals(const Index &other) const
{
    if (columns.size() != other.columns.size() || unique != other.unique) return false;
    for (const auto &column : other.columns)
        if (names.count(column) == 0) return false;
    return true;
}

void Table::addInteger(const std::string &column, int value)
{
    add(std::make_shared<Column>(column, Type::integer, 0, std::to_string(value), true, column == primaryKey,
                                 column == autoIncrement));
}

void Table::addBigInteger(const std::string &column, int64_t value)
{
    add(std::make_shared<Column>(column, Type::biginteger, 0, std::to_string(value), true, column == primaryKey,
                                 column == autoIncrement));
}

void Table::addVarchar(const std::string &column, int length)
{
    add(std::make_shared<Column>(column, Type::varchar, length, "", true, column == primaryKey,
                                 column == autoIncrement));
}

void Table::addText(const std::string &column)
{
    add(std::make_shared<Column>(column, Type::longtext, 0, "", true, false, false));
}

void Table::addUniqueKey(const std::string &key, const std::string &column)
{
    add(std::make_shared<Index>(key, std::vector<std::string>{column}, true));
}

void Table::addUniqueKey(const std::string &key, const std::string &column1, const std::string &column2)
{
    add(std::make_shared<Index>(key, std::vector<std::string>{column1, column2}, true));
}

void Table::addUniqueKey(const std::string &key, const std::string &column1, const std::string &column2,
                         const std::string &column3)
{
    add(std::make_shared<Index>(key, std::vector<std::string>{column1, column2, column3}, true));
}

void Table::setAutoIncrement(const std::string &column)
{
    if (auto old = columns.find(autoIncrement); old != columns.end()) old->second->autoIncrement = false;
    autoIncrement = column;
    // A column added later under this name takes the flag from its builder.
    if (auto found = columns.find(column); found != columns.end()) found->second->autoIncrement = true;
}

void Table::add(std::shared_ptr<Column> column)
{
    auto name = column->name;
    columns[name] = std::move(column);
}

void Table::add(std::shared_ptr<Index> key)
{
    auto name = key->name;
    keys[name] = std::move(key);
}

bool Table::equals(const Table &declared) const
{
    if (autoIncrement != declared.autoIncrement) return false;
    if (columns.size() != declared.columns.size() || keys.size() != declared.keys.size()) return false;
    for (const auto &[name, column] : declared.columns)
    {
        auto live = columns.find(name);
        if (live == columns.end() || !live->second->equals(*column)) return false;
    }
    for (const auto &[name, key] : declared.keys)
    {
        auto live = keys.find(name);
        if (live == keys.end() || !live->second->equals(*key)) return false;
    }
    return true;
}

} // namespace Norvander::Sql
