#include "sql/mysqlconnection.h"
#include "sql/hex.h"
#include "sql/redact.h"
#include "sql/row.h"
#include "sql/timeout.h"

#include "dynamic/sql.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <poll.h>

#include <map>
#include <stdexcept>

namespace Norvander::Sql
{

namespace
{

/// The client's per-thread state: set up on a thread's first use, ended with the thread.
struct ThreadState
{
    ThreadState() { Sql::mysql_thread_init(); }
    ~ThreadState() { Sql::mysql_thread_end(); }
};

void attachThread()
{
    thread_local ThreadState state;
}

// MariaDB's max_statement_time, which MySQL's headers lack.
constexpr unsigned maxStatementTime = 1969;

constexpr auto mysql_errno = &Dynamic::Required<library, "mysql_errno", unsigned(MYSQL *)>::call;
constexpr auto mysql_character_set_name =
    &Dynamic::Required<library, "mysql_character_set_name", const char *(MYSQL *)>::call;
// MariaDB's client only.
constexpr auto mysql_get_socket = &Dynamic::Required<library, "mysql_get_socket", int(MYSQL *)>::call;

/// The rows of mysql_store_result: row pointers into the client's buffer, and lengths.
class MysqlResult : public ResultImpl
{
public:
    explicit MysqlResult(MYSQL_RES *result) : _result(result), _columns(Sql::mysql_num_fields(result))
    {
        std::vector<std::string> names;
        // The bindings keep the field opaque; the client's header gives its layout.
        auto *fields = reinterpret_cast<const ::MYSQL_FIELD *>(Sql::mysql_fetch_fields(result));
        for (unsigned i = 0; i < _columns; ++i)
            names.emplace_back(fields[i].name, fields[i].name_length);
        this->names(std::move(names));
        while (MYSQL_ROW row = Sql::mysql_fetch_row(result))
        {
            _rows.push_back(row);
            auto *lengths = Sql::mysql_fetch_lengths(result);
            _lengths.insert(_lengths.end(), lengths, lengths + _columns);
        }
    }
    ~MysqlResult() override { Sql::mysql_free_result(_result); }

    size_t rows() const override { return _rows.size(); }
    std::pair<const char *, size_t> field(size_t row, size_t column) const override
    {
        const char *data = _rows[row][column];
        return {data, data == nullptr ? 0 : _lengths[row * _columns + column]};
    }

private:
    MYSQL_RES *_result;
    unsigned _columns;
    std::vector<MYSQL_ROW> _rows;
    std::vector<unsigned long> _lengths;
};

Type typeOf(const std::string &name)
{
    if (name == "int") return Type::integer;
    if (name == "tinyint") return Type::smallinteger;
    if (name == "bigint") return Type::biginteger;
    if (name == "varchar") return Type::varchar;
    if (name == "binary") return Type::binary;
    if (name == "datetime") return Type::datetime;
    if (name == "mediumtext") return Type::longtext;
    return static_cast<Type>(-1);
}

} // namespace

MysqlConnection::MysqlConnection(const Dsn &dsn)
{
    if (!Sql::mysql_available()) throw std::runtime_error("Mysql library is not available on this system");
    attachThread();
    _mysql = Sql::mysql_init(nullptr);
    if (_mysql == nullptr) throw std::runtime_error("Failed to initialize MYSQL library");
    auto text = [](const std::string &value) { return value.empty() ? nullptr : value.c_str(); };
    const unsigned connect = connectSeconds, answer = answerSeconds;
    Sql::mysql_options(_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
    Sql::mysql_options(_mysql, MYSQL_OPT_READ_TIMEOUT, &answer);
    Sql::mysql_options(_mysql, MYSQL_OPT_WRITE_TIMEOUT, &answer);
    // row locks, and table locks (LOCK TABLES, a schema change), which otherwise wait a day
    const std::string locks = "set session innodb_lock_wait_timeout = " + std::to_string(lockSeconds) +
                              ", lock_wait_timeout = " + std::to_string(lockSeconds);
    Sql::mysql_options(_mysql, MYSQL_INIT_COMMAND, locks.c_str());
    if (Sql::mysql_real_connect(_mysql, text(dsn.host()), text(dsn.user()), text(dsn.password()), text(dsn.database()),
                                dsn.port(), nullptr, 0) == nullptr)
    {
        auto error = redact(Sql::mysql_error(_mysql), dsn.password());
        const unsigned code = mysql_errno(_mysql);
        Sql::mysql_close(_mysql);
        // a server that takes the connection and then says nothing
        if (code == CR_SERVER_LOST || (code == CR_CONN_HOST_ERROR && error.find("timed out") != std::string::npos))
            throw Timeout(error + " (no answer within " + std::to_string(connectSeconds) + " seconds)");
        throw std::runtime_error(error);
    }
    const char *set = mysql_character_set_name(_mysql);
    _characterSet = set != nullptr ? set : "";
}

MysqlConnection::~MysqlConnection()
{
    attachThread();
    Sql::mysql_close(_mysql);
}

std::shared_ptr<ResultImpl> MysqlConnection::query(const char *text, size_t size)
{
    attachThread();
    if (_abandoned) throw Timeout("the server did not answer an earlier statement");
    if (Sql::mysql_real_query(_mysql, text, size) != 0) fail();
    MYSQL_RES *result = Sql::mysql_store_result(_mysql);
    if (result != nullptr) return std::make_shared<MysqlResult>(result);
    if (Sql::mysql_field_count(_mysql) != 0) fail();
    return std::make_shared<CopiedResult>(std::vector<std::string>{});
}

void MysqlConnection::fail()
{
    std::string error = Sql::mysql_error(_mysql);
    switch (mysql_errno(_mysql))
    {
    case ER_LOCK_WAIT_TIMEOUT:
    case maxStatementTime:
        throw Timeout(error);
    case CR_SERVER_LOST:
        // the read timeout: a server that stopped answering; the client has closed the link
        _abandoned = true;
        throw Timeout(error + " (no answer within " + std::to_string(answerSeconds) + " seconds)");
    default:
        throw std::runtime_error(error);
    }
}

std::string MysqlConnection::quote(std::string_view value)
{
    attachThread();
    std::string result(value.size() * 2 + 3, '\0');
    auto size = Sql::mysql_real_escape_string(_mysql, result.data() + 1, value.data(), value.size());
    if (size == static_cast<unsigned long>(-1)) throw std::runtime_error(Sql::mysql_error(_mysql));
    result[0] = '\'';
    result[size + 1] = '\'';
    result.resize(size + 2);
    return result;
}

std::string MysqlConnection::quoteBinary(std::string_view value)
{
    return "X'" + hex(value) + "'";
}

std::string MysqlConnection::quoteIdentifier(std::string_view name) const
{
    std::string result = "`";
    for (char c : name)
        result += c == '`' ? std::string("``") : std::string(1, c);
    return result + "`";
}

unsigned long MysqlConnection::lastInsertID()
{
    return static_cast<unsigned long>(Sql::mysql_insert_id(_mysql));
}

bool MysqlConnection::characterSet(const std::string &name)
{
    attachThread();
    // "utf-8" is what callers mean everywhere; this server spells full UTF-8 "utf8mb4".
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (Sql::mysql_set_character_set(_mysql, lower == "utf-8" ? "utf8mb4" : name.c_str()) == 0) return true;
    if (mysql_errno(_mysql) == CR_SERVER_LOST) fail();
    return false;
}

bool MysqlConnection::defaultCharacterSet()
{
    attachThread();
    if (Sql::mysql_set_character_set(_mysql, _characterSet.c_str()) == 0) return true;
    if (mysql_errno(_mysql) == CR_SERVER_LOST) fail();
    return false;
}

bool MysqlConnection::reusable()
{
    attachThread();
    // the last statement found the server gone, or the link broken
    const unsigned error = mysql_errno(_mysql);
    if (_abandoned || error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST) return false;
    // the bindings keep the handle opaque; the client's header gives its layout
    if ((reinterpret_cast<const ::MYSQL *>(_mysql)->server_status & SERVER_STATUS_IN_TRANS) != 0) return false;
    // Between statements the server has nothing to say: a readable socket is its closing (its idle timeout, a
    // killed session, a restart).
    static const bool pollable = Sql::mysql_probe("mysql_get_socket");
    if (!pollable) return true;
    pollfd link = {mysql_get_socket(_mysql), POLLIN, 0};
    return link.fd >= 0 && poll(&link, 1, 0) == 0;
}

std::string MysqlConnection::definition(const Column &column) const
{
    std::string type;
    switch (column.type)
    {
    case Type::integer:
        type = "integer";
        break;
    case Type::smallinteger:
        type = "tinyint";
        break;
    case Type::biginteger:
        type = "bigint";
        break;
    case Type::varchar:
        type = "varchar(" + std::to_string(column.length) + ")";
        break;
    case Type::binary:
        type = "binary(" + std::to_string(column.length) + ")";
        break;
    case Type::datetime:
        type = "datetime";
        break;
    default:
        type = "mediumtext";
        break;
    }
    std::string result = quoteIdentifier(column.name) + " " + type;
    if (column.notNull) result += " not null";
    if (column.autoIncrement) result += " auto_increment";
    if (column.primaryKey) result += " primary key";
    return result + defaultClause(column, false);
}

std::string MysqlConnection::keyClause(const Index &key) const
{
    return std::string(key.unique ? "unique key " : "key ") + quoteIdentifier(key.name) + " (" + keyColumns(key) + ")";
}

std::vector<std::string> MysqlConnection::createStatements(const Table &table) const
{
    // Keys go inside the table statement here.
    std::string keys;
    for (const auto &[name, key] : table.keys)
        keys += ", " + keyClause(*key);
    // The binary collation compares texts, and so the unique keys, byte for byte as the
    // program and the other engines do: "Mail" and "mail" are two names, and so are "x" and "x ".
    return {createTable(table, keys) + " default character set utf8mb4 collate " + collation()};
}

const std::string &MysqlConnection::collation() const
{
    if (!_collation.empty()) return _collation;
    // MariaDB's and MySQL 5's "utf8mb4_bin" pads: texts that differ only in trailing blanks are equal, also to a
    // unique key. The binary collation that does not pad: MariaDB's "utf8mb4_nopad_bin", MySQL 8's
    // "utf8mb4_0900_bin"; "utf8mb4_bin" only on a server that has neither.
    const std::string text = "select collation_name from information_schema.collations where collation_name in "
                             "('utf8mb4_nopad_bin', 'utf8mb4_0900_bin') order by collation_name desc";
    auto found = const_cast<MysqlConnection *>(this)->query(text.data(), text.size());
    _collation = found->rows() > 0 ? Row(found, 0)[0].str() : std::string("utf8mb4_bin");
    return _collation;
}

std::vector<std::string> MysqlConnection::conversions(const Table &live)
{
    // Tables of older versions kept the server's default collation, under which the unique keys compare texts
    // without case, or the padding binary one: they get the one that new tables are created with.
    auto count = [this](const std::string &text)
    { return static_cast<long>(Row(query(text.data(), text.size()), 0)[0]); };
    const std::string where = " where table_schema = database() and table_name = " + quote(live.name);
    const std::string wanted = quote(collation());
    if (count("select count(*) from information_schema.tables" + where + " and table_collation <> " + wanted) == 0 &&
        count("select count(*) from information_schema.columns" + where +
              " and collation_name is not null and collation_name <> " + wanted) == 0)
        return {};
    return {"alter table " + quoteIdentifier(live.name) + " convert to character set utf8mb4 collate " + collation()};
}

Table MysqlConnection::describe(const std::string &name)
{
    Table table(name);
    auto run = [this](const std::string &text) { return query(text.data(), text.size()); };
    auto columns = run("select column_name, data_type, character_maximum_length, column_default, is_nullable, "
                       "extra from information_schema.columns "
                       "where table_schema = database() and table_name = " +
                       quote(name));
    for (size_t i = 0; i < columns->rows(); ++i)
    {
        Row row(columns, i);
        // A column without a default reports NULL, and newer servers write it out.
        auto value = row[3].str();
        if (row[3].data() == nullptr || value == "NULL") value.clear();
        bool ai = row[5].str().find("auto_increment") != std::string::npos;
        auto column = std::make_shared<Column>(row[0].str(), typeOf(row[1].str()), static_cast<int>(row[2]),
                                               normalizeDefault(value), row[4].str() == "NO", false, ai);
        if (ai) table.autoIncrement = column->name;
        table.add(std::move(column));
    }
    if (columns->rows() == 0) return table;

    auto keys = run("select index_name, non_unique, column_name from information_schema.statistics "
                    "where table_schema = database() and table_name = " +
                    quote(name) + " order by index_name, seq_in_index");
    std::map<std::string, std::pair<bool, std::vector<std::string>>> found;
    for (size_t i = 0; i < keys->rows(); ++i)
    {
        Row row(keys, i);
        // column_key says "PRI" also for the first unique key of a table without a
        // primary key; only this index is one.
        if (row[0].str() == "PRIMARY")
        {
            table.primaryKey = row[2].str();
            if (auto column = table.columns.find(table.primaryKey); column != table.columns.end())
                column->second->primaryKey = true;
            continue;
        }
        auto &key = found[row[0].str()];
        key.first = static_cast<long>(row[1]) == 0;
        key.second.push_back(row[2].str());
    }
    for (auto &[key, value] : found)
        table.add(std::make_shared<Index>(key, std::move(value.second), value.first));
    return table;
}

std::vector<std::string> MysqlConnection::fixStatements(const Table &live, const Table &table,
                                                        const Difference &difference, bool)
{
    std::vector<std::string> statements;
    // A column that becomes NOT NULL cannot take its NULLs with it: they get the
    // declared default first.
    for (const auto *column : difference.differing)
    {
        auto value = defaultValue(*column, true);
        if (column->notNull && !live.columns.at(column->name)->notNull && !value.empty())
        {
            auto name = quoteIdentifier(column->name);
            statements.push_back("update " + quoteIdentifier(table.name) + " set " + name + " = " + value + " where " +
                                 name + " is null");
        }
    }
    std::vector<std::string> clauses;
    for (const auto &key : difference.dropKeys)
        clauses.push_back("drop index " + quoteIdentifier(key));
    for (const auto *column : difference.missing)
        clauses.push_back("add column " + definition(*column));
    for (const auto *column : difference.differing)
        clauses.push_back("modify column " + definition(*column));
    for (const auto &column : difference.obsolete)
        clauses.push_back("drop column " + quoteIdentifier(column));
    for (const auto *key : difference.addKeys)
        clauses.push_back("add " + keyClause(*key));
    std::string statement = "alter table " + quoteIdentifier(table.name) + " ";
    for (size_t i = 0; i < clauses.size(); ++i)
        statement += (i == 0 ? "" : ", ") + clauses[i];
    statements.push_back(statement);
    return statements;
}

} // namespace Norvander::Sql
