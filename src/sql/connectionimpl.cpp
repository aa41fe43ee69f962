/*
 * Carries the schema work that the engines have in common: comparing a live table with its
 * declaration, then creating, repairing or dropping it. The engine supplies describe(), query()
 * and the column spelling, while the statements are built here as text and run in order. Ordinary
 * failures come back as a Result or as false, but a Timeout is passed on to the caller.
 */
#include "sql/connectionimpl.h"
#include "sql/timeout.h"

#include <stdexcept>

namespace Norvander::Sql
{

bool ConnectionImpl::check(const Table &table)
{
    try
    {
        auto live = describe(table.name);
        // A missing table is described without columns, so it counts as a mismatch before any
        // comparison.
        return !live.columns.empty() && live.equals(table);
    }
    catch (const Timeout &)
    {
        // Must stay ahead of the general handler, or an engine that does not answer would be
        // reported as a table that does not match.
        throw;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

// Sorts the differences into lists by walking both tables by name. The column and key pointers
// refer into the declaration, which therefore has to outlive this object; names of live items are
// copied.
ConnectionImpl::Difference::Difference(const Table &live, const Table &declared)
{
    for (const auto &[name, column] : declared.columns)
    {
        // The live column is asked, not the declared one, because an engine's live column may
        // accept more types than its own.
        auto found = live.columns.find(name);
        if (found == live.columns.end())
            missing.push_back(column.get());
        else if (!found->second->equals(*column))
            differing.push_back(column.get());
    }
    for (const auto &[name, column] : live.columns)
        if (declared.columns.count(name) == 0) obsolete.push_back(name);
    // A key whose definition changed lands in both dropKeys and addKeys: it is dropped here under
    // its live name and built again from the declaration below. An obsolete key is only dropped, a
    // new one only added.
    for (const auto &[name, key] : live.keys)
    {
        auto found = declared.keys.find(name);
        if (found == declared.keys.end() || !key->equals(*found->second)) dropKeys.push_back(name);
    }
    for (const auto &[name, key] : declared.keys)
    {
        auto found = live.keys.find(name);
        if (found == live.keys.end() || !found->second->equals(*key)) addKeys.push_back(key.get());
    }
}

Result ConnectionImpl::create(const Table &table)
{
    try
    {
        if (!describe(table.name).columns.empty()) return Result("table " + table.name + " already exists");
    }
    catch (const Timeout &)
    {
        // the engine is not answering: nothing further can be told of this table or the next
        throw;
    }
    catch (const std::exception &error)
    {
        return Result(error.what());
    }
    return run(createStatements(table));
}

Result ConnectionImpl::fix(const Table &table, bool rebuild)
{
    // Declared outside the try block because the later steps still need the description.
    Table live(table.name);
    try
    {
        live = describe(table.name);
    }
    catch (const Timeout &)
    {
        // the engine is not answering: nothing further can be told of this table or the next
        throw;
    }
    catch (const std::exception &error)
    {
        return Result(error.what());
    }
    if (live.columns.empty()) return run(createStatements(table));
    std::vector<std::string> statements;
    try
    {
        statements = conversions(live);
    }
    catch (const Timeout &)
    {
        // the engine is not answering: nothing further can be told of this table or the next
        throw;
    }
    catch (const std::exception &error)
    {
        return Result(error.what());
    }
    Difference difference(live, table);
    // Conversions alone are reason enough to go on, even when columns and keys already match.
    if (difference.empty() && statements.empty()) return Result();
    if (!difference.empty())
    {
        auto changes = fixStatements(live, table, difference, rebuild);
        // The conversions stay in front, so the column and key changes run on the converted table.
        statements.insert(statements.end(), changes.begin(), changes.end());
    }
    // Without transactional schema changes the statements run bare, and those before a failure
    // stay in effect.
    if (!transactionalSchema()) return run(statements);
    statements.insert(statements.begin(), "begin");
    statements.emplace_back("commit");
    auto result = run(statements);
    if (!result)
    {
        // A failing rollback is swallowed so that the caller gets the error that stopped the
        // repair.
        try
        {
            query("rollback", sizeof "rollback" - 1);
        }
        catch (const std::exception &)
        {
        }
    }
    return result;
}

std::string ConnectionImpl::quoteIdentifier(std::string_view name) const
{
    // An embedded quote is doubled so it cannot end the identifier early: a"b becomes "a""b".
    std::string result = "\"";
    for (char c : name)
        result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"";
}

std::string ConnectionImpl::keyStatement(const std::string &table, const Index &key) const
{
    return std::string(key.unique ? "create unique index " : "create index ") + quoteIdentifier(key.name) + " on " +
           quoteIdentifier(table) + " (" + keyColumns(key) + ")";
}

std::string ConnectionImpl::createTable(const Table &table, const std::string &extra) const
{
    std::string create = "create table " + quoteIdentifier(table.name) + " (";
    bool first = true;
    for (const auto &[name, column] : table.columns)
    {
        if (!first) create += ", ";
        first = false;
        create += definition(*column);
    }
    // No separator is put before the extra text, so a caller that passes one has to start it with
    // its own comma.
    return create + extra + ")";
}

std::vector<std::string> ConnectionImpl::createStatements(const Table &table) const
{
    // The table comes first because the index statements refer to it.
    std::vector<std::string> statements{createTable(table, "")};
    for (const auto &[name, key] : table.keys)
        statements.push_back(keyStatement(table.name, *key));
    return statements;
}

Result ConnectionImpl::drop(const Table &table)
{
    return run("drop table if exists " + quoteIdentifier(table.name));
}

Result ConnectionImpl::run(const std::vector<std::string> &statements)
{
    try
    {
        // Rows are discarded. An exception ends the loop, so later statements never run on top of
        // a failed one; an empty list succeeds.
        for (const auto &statement : statements)
            query(statement.data(), statement.size());
    }
    catch (const Timeout &)
    {
        // the engine is not answering: nothing further can be told of this table or the next
        throw;
    }
    catch (const std::exception &error)
    {
        return Result(error.what());
    }
    return Result();
}

std::string ConnectionImpl::keyColumns(const Index &key) const
{
    std::string result;
    for (const auto &column : key.columns)
    {
        if (!result.empty()) result += ", ";
        result += quoteIdentifier(column);
    }
    return result;
}

std::string ConnectionImpl::defaultValue(const Column &column, bool textDefaults) const
{
    // An empty return means no default, which differs from a quoted empty text. A varchar with an
    // empty value gives '' and so keeps a default clause, while an integer with an empty value
    // gets none.
    if (column.autoIncrement) return "";
    if (numeric(column.type)) return column.value;
    if (column.type == Type::longtext && !textDefaults) return "";
    // Declared defaults are program texts; doubling the quote is the one escape
    // every engine shares.
    std::string quoted = "'";
    for (char c : column.value)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string ConnectionImpl::defaultClause(const Column &column, bool textDefaults) const
{
    auto value = defaultValue(column, textDefaults);
    return value.empty() ? value : " default " + value;
}

// Peels a reported default in layers: outer blanks, a trailing cast, parentheses, then quotes. For
// example, '-1'::integer loses its cast, then its quotes, and ends as -1.
std::string normalizeDefault(std::string_view text)
{
    auto trim = [](std::string_view &view)
    {
        while (!view.empty() && view.front() == ' ')
            view.remove_prefix(1);
        while (!view.empty() && view.back() == ' ')
            view.remove_suffix(1);
    };
    trim(text);
    // PostgreSQL: "''::character varying", "'-1'::integer".
    if (auto cast = text.rfind("::"); cast != std::string_view::npos && text.find('\'', cast) == std::string_view::npos)
        text = text.substr(0, cast);
    trim(text);
    // Repeats because parentheses can be nested: ((0)) becomes (0), then 0.
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    {
        text = text.substr(1, text.size() - 2);
        trim(text);
    }
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
    {
        std::string result;
        auto inner = text.substr(1, text.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i)
        {
            // Skips the first quote of a doubled pair and lets the next line append the second, so
            // it''s becomes it's. This undoes the doubling done in defaultValue().
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
            result += inner[i];
        }
        return result;
    }
    return std::string(text);
}

} // namespace Norvander::Sql
