#pragma once
#include "sql/result.h"
#include "sql/resultimpl.h"
#include "sql/table.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvander::Sql
{

/**
 * One engine's open connection. The engine classes (`MysqlConnection`,
 * `PostgresqlConnection`, `SqliteConnection`) derive from it; users reach it through
 * `Connection`. Blocking; one thread at a time.
 */
class ConnectionImpl
{
public:
    ConnectionImpl() = default;
    ConnectionImpl(const ConnectionImpl &) = delete;
    ConnectionImpl &operator=(const ConnectionImpl &) = delete;
    virtual ~ConnectionImpl() = default;

    /// Runs one statement and buffers its rows (none for a statement without rows).
    /// Throws std::runtime_error with the engine's text.
    virtual std::shared_ptr<ResultImpl> query(const char *text, size_t size) = 0;
    /// The value as a quoted literal. Throws std::runtime_error for a value that the
    /// engine cannot hold as text (a NUL byte on PostgreSQL) rather than cutting it.
    virtual std::string quote(std::string_view value) = 0;
    /// The value as a quoted binary literal.
    virtual std::string quoteBinary(std::string_view value) = 0;
    /// An identifier (table, column, key) quoted for the engine's own statements; the
    /// standard double quotes unless the engine has its own.
    virtual std::string quoteIdentifier(std::string_view name) const;
    virtual unsigned long lastInsertID() = 0;
    /// Selects the character set by name; false when the engine refuses it.
    virtual bool characterSet(const std::string &name) = 0;
    /// Back to the character set of the opening; nothing to do by default.
    virtual bool defaultCharacterSet() { return true; }
    /// See `Connection::reusable`.
    virtual bool reusable() = 0;

    /// Whether the live table exists and matches the declaration.
    virtual bool check(const Table &table);
    /// Creates the table; an error when it exists or a statement fails.
    virtual Result create(const Table &table);
    /// Makes the live table match the declaration, keeping its rows: creates it when
    /// missing, does nothing when it matches, else runs the engine's changes (in one
    /// transaction where the engine can take schema changes back).
    virtual Result fix(const Table &table, bool rebuild);
    virtual Result drop(const Table &table);

    /// The live table as the engine reports it; no columns when it does not exist.
    virtual Table describe(const std::string &name) = 0;

protected:
    struct Difference;

    /// The statements that create the table: its columns in name order, then its keys.
    virtual std::vector<std::string> createStatements(const Table &table) const;
    /// The statements that make `live` match `declared`, which differ.
    virtual std::vector<std::string> fixStatements(const Table &live, const Table &declared,
                                                   const Difference &difference, bool rebuild) = 0;
    /// What a repair runs on an existing table before its columns and keys are compared, such as a conversion to
    /// the character set and collation that new tables get; none by default.
    virtual std::vector<std::string> conversions(const Table &live)
    {
        (void)live;
        return {};
    }
    /// Whether schema changes can be rolled back.
    virtual bool transactionalSchema() const { return true; }
    /// A column as create and alter statements spell it.
    virtual std::string definition(const Column &column) const = 0;
    /// The statement that builds one key apart from its table.
    virtual std::string keyStatement(const std::string &table, const Index &key) const;
    /// "create table <name> (<columns in name order><extra>)".
    std::string createTable(const Table &table, const std::string &extra) const;
    /// Runs the statements in order; the first failure ends the run with its text.
    Result run(const std::vector<std::string> &statements);
    Result run(const std::string &statement) { return run(std::vector<std::string>{statement}); }
    /// The column list "a, b, c" of a key, quoted.
    std::string keyColumns(const Index &key) const;
    /// The default clause of a column, with its leading blank; empty when none.
    std::string defaultClause(const Column &column, bool textDefaults) const;
    /// The default of a column as a literal; empty when it has none.
    std::string defaultValue(const Column &column, bool textDefaults) const;
};

/// What separates a live table from its declaration.
struct ConnectionImpl::Difference
{
    Difference(const Table &live, const Table &declared);
    bool columnsChange() const { return !differing.empty() || !obsolete.empty(); }
    bool empty() const
    {
        return missing.empty() && differing.empty() && obsolete.empty() && dropKeys.empty() && addKeys.empty();
    }

    /// Declared columns the live table lacks, and those it has in another form.
    std::vector<const Column *> missing;
    std::vector<const Column *> differing;
    /// Live columns the declaration no longer has.
    std::vector<std::string> obsolete;
    /// Live keys that are obsolete or differ, and declared keys to (re)build.
    std::vector<std::string> dropKeys;
    std::vector<const Index *> addKeys;
};

/// A default text as the engines report it, made comparable with a declaration:
/// casts ("''::character varying"), parentheses and quotes are removed.
std::string normalizeDefault(std::string_view reported);

} // namespace Norvander::Sql
