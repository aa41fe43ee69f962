#include "sql/sqliteconnection.h"
#include "sql/hex.h"
#include "sql/rows.h"
#include "sql/timeout.h"

#include "dynamic/sql.h"

#include <sqlite3.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <stdexcept>

namespace Norvander::Sql
{

namespace
{

// Zero while a transaction is open on the connection.
constexpr auto sqlite3_get_autocommit =
    &Dynamic::Required<Sqlite::library, "sqlite3_get_autocommit", int(sqlite3 *)>::call;

/// The device and inode of a file; false when it cannot be told (gone, for one).
bool identity(const std::string &file, unsigned long &device, unsigned long &inode)
{
    struct stat status;
    if (stat(file.c_str(), &status) != 0) return false;
    device = static_cast<unsigned long>(status.st_dev);
    inode = static_cast<unsigned long>(status.st_ino);
    return true;
}

// The library's own quoting of a text without NUL bytes: "%Q" doubles the quotes.
std::string printf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char *text = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    if (text == nullptr) throw std::bad_alloc();
    std::string result(text);
    sqlite3_free(text);
    return result;
}

/// A live SQLite column: the file only knows storage classes, not declared widths.
class SqliteColumn : public Column
{
public:
    using Column::Column;
    bool compatible(Type declared) const override
    {
        switch (type)
        {
        case Type::integer:
            // Every integer of this engine has 64 bits.
            return numeric(declared);
        case Type::longtext:
            return declared == Type::varchar || declared == Type::datetime || declared == Type::longtext;
        default:
            return declared == type;
        }
    }
};

Type affinity(std::string declared)
{
    for (auto &c : declared)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (declared.find("int") != std::string::npos) return Type::integer;
    if (declared.find("char") != std::string::npos || declared.find("clob") != std::string::npos ||
        declared.find("text") != std::string::npos)
        return Type::longtext;
    if (declared.empty() || declared.find("blob") != std::string::npos) return Type::binary;
    return static_cast<Type>(-1);
}

/**
 * Once, before the library initialises itself on the first open: no memory statistics. With them every allocation
 * and release of every connection takes one process-wide mutex, and the console's views, each on a connection of
 * its own that first reads the whole schema, queue on it. Nothing here reads the statistics.
 */
void configure()
{
    static const bool configured = []
    {
        // variadic, so bound by hand rather than through a fixed signature
        using Config = int (*)(int, ...);
        if (void *handle = Sqlite::library().handle())
            if (auto config = reinterpret_cast<Config>(dlsym(handle, "sqlite3_config")))
                config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

/**
 * Waits for a lock that another connection holds, up to the lock bound, in steps of a millisecond. The library's own
 * timeout sleeps up to 100 ms a step, so that under many writers a waiting one keeps missing the moments the lock
 * is free, and its request takes seconds. `start` is the connection's: when the wait began.
 */
int busy(void *start, int count)
{
    auto &began = *static_cast<std::chrono::steady_clock::time_point *>(start);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) began = now;
    if (now - began >= std::chrono::seconds(lockSeconds)) return 0;
    usleep(1000);
    return 1;
}

} // namespace

SqliteConnection::SqliteConnection(const Dsn &dsn) : _file(dsn.file())
{
    configure();
    const auto &file = _file;
    int code = sqlite3_open(file.c_str(), &_db);
    if (code != SQLITE_OK)
    {
        std::string error = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw std::runtime_error(error + " (" + file + ")");
    }
    // Loader, saver and console threads open their own connections to one file.
    sqlite3_busy_handler(_db, &busy, &_waiting);
    identity(_file, _device, _inode);
}

void SqliteConnection::fail(int code)
{
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
    {
        // its user gives up; whatever it still runs on this connection would wait as long again
        _abandoned = true;
        throw Timeout(std::string(sqlite3_errmsg(_db)) + ": another connection held the lock for " +
                      std::to_string(lockSeconds) + " seconds");
    }
    throw std::runtime_error(code != SQLITE_OK ? sqlite3_errmsg(_db) : "step failed");
}

bool SqliteConnection::reusable()
{
    // A file put in the place of the one opened (a copy moved there, a restored backup) is what the address names
    // now; the open one is read no more. A transaction left open would hold its lock and its view of the file.
    unsigned long device = 0, inode = 0;
    return !_abandoned && sqlite3_get_autocommit(_db) != 0 && identity(_file, device, inode) && device == _device &&
           inode == _inode && _inode != 0;
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close(_db);
}

std::shared_ptr<ResultImpl> SqliteConnection::query(const char *text, size_t size)
{
    if (_abandoned) throw Timeout("the database was locked for an earlier statement of this connection");
    std::shared_ptr<CopiedResult> result = std::make_shared<CopiedResult>(std::vector<std::string>{});
    const char *end = text + size;
    int attempts = 0;
    while (text < end)
    {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (int code = sqlite3_prepare(_db, text, static_cast<int>(end - text), &statement, &tail); code != SQLITE_OK)
            fail(code);
        if (statement == nullptr) break; // only blanks or comments left
        int columns = sqlite3_column_count(statement);
        if (columns > 0)
        {
            std::vector<std::string> names;
            names.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i)
                names.emplace_back(sqlite3_column_name(statement, i));
            result = std::make_shared<CopiedResult>(std::move(names));
        }
        int code;
        auto rows = result->rows();
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        {
            std::vector<std::string> fields(columns);
            std::vector<bool> nulls(columns);
            for (int i = 0; i < columns; ++i)
            {
                // The blob form reads text and blobs without conversion; bytes after it.
                auto data = static_cast<const char *>(sqlite3_column_blob(statement, i));
                auto bytes = sqlite3_column_bytes(statement, i);
                // Empty texts and blobs have no data in the blob form either; the text
                // form has none only for NULL.
                if (data != nullptr)
                    fields[i].assign(data, static_cast<size_t>(bytes));
                else
                    nulls[i] = sqlite3_column_text(statement, i) == nullptr;
            }
            result->append(std::move(fields), std::move(nulls));
        }
        // With the legacy prepare, the real error is known only after finalizing.
        int final = sqlite3_finalize(statement);
        // Another connection changed the schema since this one read it: a statement
        // that has not returned rows yet is compiled again.
        if (code != SQLITE_DONE && final == SQLITE_SCHEMA && result->rows() == rows && ++attempts < 3) continue;
        if (code != SQLITE_DONE) fail(final);
        attempts = 0;
        text = tail;
    }
    return result;
}

std::string SqliteConnection::quote(std::string_view value)
{
    // "%Q" stops at a NUL byte, so NUL bytes are joined in as char(0).
    if (value.find('\0') == std::string_view::npos) return printf("%Q", std::string(value).c_str());
    std::string result = "(";
    size_t start = 0;
    while (true)
    {
        auto nul = value.find('\0', start);
        result += printf("%Q", std::string(value.substr(start, nul - start)).c_str());
        if (nul == std::string_view::npos) break;
        result += "||char(0)||";
        start = nul + 1;
    }
    return result + ")";
}

std::string SqliteConnection::quoteBinary(std::string_view value)
{
    return "X'" + hex(value) + "'";
}

unsigned long SqliteConnection::lastInsertID()
{
    return static_cast<unsigned long>(sqlite3_last_insert_rowid(_db));
}

bool SqliteConnection::characterSet(const std::string &name)
{
    // A SQLite file keeps its texts in UTF-8 here; no other set can be chosen per connection.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "utf-8" || lower == "utf8";
}

std::string SqliteConnection::definition(const Column &column) const
{
    std::string type = "text";
    if (numeric(column.type))
        type = "integer";
    else if (column.type == Type::binary)
        type = "blob";
    std::string result = quoteIdentifier(column.name) + " " + type;
    if (column.notNull) result += " not null";
    if (column.autoIncrement)
        result += " primary key autoincrement";
    else if (column.primaryKey)
        result += " primary key";
    return result + defaultClause(column, true);
}

Table SqliteConnection::describe(const std::string &name)
{
    Table table(name);
    auto run = [this](const std::string &text) { return query(text.data(), text.size()); };

    auto master = run("select sql from sqlite_master where type = 'table' and name = " + quote(name));
    std::string sql = master->rows() > 0 ? Row(master, 0)[0].str() : "";
    for (auto &c : sql)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool autoincrement = sql.find("autoincrement") != std::string::npos;

    auto columns = run("pragma table_info(" + quote(name) + ")");
    for (size_t i = 0; i < columns->rows(); ++i)
    {
        Row row(columns, i);
        bool primary = static_cast<long>(row["pk"]) != 0;
        // "integer primary key autoincrement" is how this engine spells an
        // auto-increment column: the key is part of that form, not a declaration.
        bool ai = primary && autoincrement && affinity(row["type"].str()) == Type::integer;
        auto column = std::make_shared<SqliteColumn>(row["name"].str(), affinity(row["type"].str()), 0,
                                                     normalizeDefault(row["dflt_value"].str()),
                                                     static_cast<long>(row["notnull"]) != 0, primary && !ai, ai);
        if (ai) table.autoIncrement = column->name;
        if (column->primaryKey) table.primaryKey = column->name;
        table.add(std::move(column));
    }

    auto keys = run("pragma index_list(" + quote(name) + ")");
    for (size_t i = 0; i < keys->rows(); ++i)
    {
        Row row(keys, i);
        if (row["origin"].str() == "pk") continue;
        std::vector<std::string> names;
        auto info = run("pragma index_info(" + quote(row["name"].str()) + ")");
        for (size_t j = 0; j < info->rows(); ++j)
            names.push_back(Row(info, j)["name"].str());
        table.add(std::make_shared<Index>(row["name"].str(), std::move(names), static_cast<long>(row["unique"]) != 0));
    }
    return table;
}

std::vector<std::string> SqliteConnection::fixStatements(const Table &live, const Table &table,
                                                         const Difference &difference, bool rebuild)
{
    std::vector<std::string> statements;
    if (rebuild && difference.columnsChange())
    {
        // This engine cannot change or drop columns in place: the table is built anew
        // under a temporary name, the rows copied, and then it takes the old name.
        Table temporary = table;
        temporary.name = table.name + "_kestrom_rebuild";
        statements.push_back("drop table if exists " + quoteIdentifier(temporary.name));
        statements.push_back(createTable(temporary, ""));
        std::string targets, sources;
        for (const auto &[name, column] : table.columns)
        {
            if (live.columns.count(name) == 0) continue; // new columns take their defaults
            if (!targets.empty())
            {
                targets += ", ";
                sources += ", ";
            }
            targets += quoteIdentifier(name);
            // A live column that allowed NULL would break the declared NOT NULL.
            auto value = defaultValue(*column, true);
            if (column->notNull && !value.empty())
                sources += "coalesce(" + quoteIdentifier(name) + ", " + value + ")";
            else
                sources += quoteIdentifier(name);
        }
        statements.push_back("insert into " + quoteIdentifier(temporary.name) + " (" + targets + ") select " + sources +
                             " from " + quoteIdentifier(table.name));
        statements.push_back("drop table " + quoteIdentifier(table.name));
        statements.push_back("alter table " + quoteIdentifier(temporary.name) + " rename to " +
                             quoteIdentifier(table.name));
        for (const auto &[name, key] : table.keys)
            statements.push_back(keyStatement(table.name, *key));
    }
    else
    {
        for (const auto &key : difference.dropKeys)
            statements.push_back("drop index " + quoteIdentifier(key));
        for (const auto *column : difference.missing)
            statements.push_back("alter table " + quoteIdentifier(table.name) + " add column " + definition(*column));
        for (const auto *key : difference.addKeys)
            statements.push_back(keyStatement(table.name, *key));
    }
    return statements;
}

} // namespace Norvander::Sql
