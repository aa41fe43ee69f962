#include "sql/postgresqlconnection.h"
#include "sql/redact.h"
#include "sql/row.h"
#include "sql/timeout.h"

#include "dynamic/sql.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Norvander::Sql
{

namespace
{

// libpq gives a NULL field as an empty text; only this tells it from one.
constexpr auto PQgetisnull =
    &Dynamic::Required<Postgresql::library, "PQgetisnull", int(const PGresult *, int row, int field)>::call;

constexpr auto PQtransactionStatus =
    &Dynamic::Required<Postgresql::library, "PQtransactionStatus", int(const PGconn *)>::call;
constexpr auto PQsocket = &Dynamic::Required<Postgresql::library, "PQsocket", int(const PGconn *)>::call;
constexpr auto PQconnectdbParams = &Dynamic::Required<Postgresql::library, "PQconnectdbParams",
                                                      PGconn *(const char *const *, const char *const *, int)>::call;
constexpr auto PQsendQuery = &Dynamic::Required<Postgresql::library, "PQsendQuery", int(PGconn *, const char *)>::call;
constexpr auto PQflush = &Dynamic::Required<Postgresql::library, "PQflush", int(PGconn *)>::call;
constexpr auto PQconsumeInput = &Dynamic::Required<Postgresql::library, "PQconsumeInput", int(PGconn *)>::call;
constexpr auto PQisBusy = &Dynamic::Required<Postgresql::library, "PQisBusy", int(PGconn *)>::call;
constexpr auto PQgetResult = &Dynamic::Required<Postgresql::library, "PQgetResult", PGresult *(PGconn *)>::call;
constexpr auto PQresultErrorField =
    &Dynamic::Required<Postgresql::library, "PQresultErrorField", char *(const PGresult *, int)>::call;

// The type of bytea, whose text form libpq can turn back into bytes.
constexpr Oid byteaType = 17;

/// The rows libpq keeps; bytea fields are unescaped once, into copies.
class PostgresqlResult : public ResultImpl
{
public:
    explicit PostgresqlResult(PGresult *result)
        : _result(result), _rows(Sql::PQntuples(result)), _columns(Sql::PQnfields(result))
    {
        std::vector<std::string> names;
        std::vector<int> binary;
        for (int i = 0; i < _columns; ++i)
        {
            names.emplace_back(Sql::PQfname(result, i));
            if (Sql::PQftype(result, i) == byteaType && Sql::PQfformat(result, i) == 0) binary.push_back(i);
        }
        this->names(std::move(names));
        if (binary.empty()) return;
        _bytes.resize(static_cast<size_t>(_rows) * _columns);
        _binary.assign(_columns, false);
        for (int column : binary)
        {
            _binary[column] = true;
            for (int row = 0; row < _rows; ++row)
            {
                size_t size = 0;
                auto *bytes = Sql::PQunescapeBytea(
                    reinterpret_cast<const unsigned char *>(Sql::PQgetvalue(result, row, column)), &size);
                if (bytes == nullptr) throw std::bad_alloc();
                _bytes[static_cast<size_t>(row) * _columns + column].assign(reinterpret_cast<char *>(bytes), size);
                Sql::PQfreemem(bytes);
            }
        }
    }
    ~PostgresqlResult() override { Sql::PQclear(_result); }

    size_t rows() const override { return static_cast<size_t>(_rows); }
    std::pair<const char *, size_t> field(size_t row, size_t column) const override
    {
        int r = static_cast<int>(row), c = static_cast<int>(column);
        if (PQgetisnull(_result, r, c) != 0) return {nullptr, 0};
        if (!_binary.empty() && _binary[column])
        {
            const auto &bytes = _bytes[row * _columns + column];
            return {bytes.data(), bytes.size()};
        }
        return {Sql::PQgetvalue(_result, r, c), static_cast<size_t>(Sql::PQgetlength(_result, r, c))};
    }

private:
    PGresult *_result;
    int _rows;
    int _columns;
    std::vector<bool> _binary;
    std::vector<std::string> _bytes;
};

// Notices ("table does not exist, skipping") would otherwise go to stderr.
void ignoreNotice(void *, const PGresult *) {}

std::string trimmed(const char *text)
{
    std::string result(text == nullptr ? "" : text);
    while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

Type typeOf(const std::string &name)
{
    if (name == "integer") return Type::integer;
    if (name == "smallint") return Type::smallinteger;
    if (name == "bigint") return Type::biginteger;
    if (name == "character varying") return Type::varchar;
    if (name == "bytea") return Type::binary;
    if (name == "timestamp without time zone") return Type::datetime;
    if (name == "text") return Type::longtext;
    return static_cast<Type>(-1);
}

} // namespace

PostgresqlConnection::PostgresqlConnection(const Dsn &dsn)
{
    std::string port = dsn.port() == 0 ? std::string() : std::to_string(dsn.port());
    const std::string timeout = std::to_string(connectSeconds);
    // the server ends what waits longer itself, so that nothing of a request given up on runs on after it
    const std::string options = "-c statement_timeout=" + std::to_string(statementSeconds * 1000) +
                                " -c lock_timeout=" + std::to_string(lockSeconds * 1000);
    std::vector<const char *> keys, values;
    auto add = [&](const char *key, const std::string &value)
    {
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    add("host", dsn.host());
    add("port", port);
    add("dbname", dsn.database());
    add("user", dsn.user());
    add("password", dsn.password());
    add("connect_timeout", timeout);
    add("options", options);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    _connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (_connection == nullptr) throw std::runtime_error("out of memory");
    if (Sql::PQstatus(_connection) != CONNECTION_OK)
    {
        auto error = redact(trimmed(Sql::PQerrorMessage(_connection)), dsn.password());
        Sql::PQfinish(_connection);
        if (error.find("timeout expired") != std::string::npos)
            throw Timeout(error + " (no answer within " + timeout + " seconds)");
        throw std::runtime_error(error);
    }
    Sql::PQsetNoticeReceiver(_connection, ignoreNotice, nullptr);
}

PostgresqlConnection::~PostgresqlConnection()
{
    Sql::PQfinish(_connection);
}

bool PostgresqlConnection::await(short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd socket = {PQsocket(_connection), events, 0};
        if (socket.fd < 0) return true; // the next call reports the broken link
        int ready = poll(&socket, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;
    }
}

std::shared_ptr<ResultImpl> PostgresqlConnection::query(const char *text, size_t size)
{
    if (_abandoned) throw Timeout("the PostgreSQL server did not answer an earlier statement");
    std::string statement(text, size);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerSeconds);
    auto timedOut = [this]
    {
        // what the server would still answer belongs to a statement no one waits for
        _abandoned = true;
        return Timeout("the PostgreSQL server did not answer within " + std::to_string(answerSeconds) + " seconds");
    };
    if (PQsendQuery(_connection, statement.c_str()) == 0)
        throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
    // the text may not have gone out whole: a server that reads nothing fills the socket's buffer
    for (int left; (left = PQflush(_connection)) != 0;)
    {
        if (left < 0) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
        if (!await(POLLOUT | POLLIN, deadline)) throw timedOut();
        if (PQconsumeInput(_connection) == 0) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
    }
    // PQexec's answer: the first error, else the last result
    std::unique_ptr<PGresult, void (*)(PGresult *)> held(nullptr, [](PGresult *result) { Sql::PQclear(result); });
    bool failed = false;
    for (;;)
    {
        while (PQisBusy(_connection) != 0)
        {
            if (!await(POLLIN, deadline)) throw timedOut();
            if (PQconsumeInput(_connection) == 0) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
        }
        std::unique_ptr<PGresult, void (*)(PGresult *)> next(PQgetResult(_connection), held.get_deleter());
        if (!next) break;
        if (failed) continue;
        const auto status = Sql::PQresultStatus(next.get());
        failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY;
        held = std::move(next);
    }
    PGresult *kept = held.get();
    if (kept == nullptr) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
    switch (Sql::PQresultStatus(kept))
    {
    case PGRES_TUPLES_OK:
        held.release();
        return std::make_shared<PostgresqlResult>(kept);
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        return std::make_shared<CopiedResult>(std::vector<std::string>{});
    default:
    {
        auto error = trimmed(Sql::PQresultErrorMessage(kept));
        const char *state = PQresultErrorField(kept, PG_DIAG_SQLSTATE);
        const std::string code = state != nullptr ? state : "";
        // lock_timeout and statement_timeout
        if (code == "55P03" || code == "57014") throw Timeout(error);
        throw std::runtime_error(error);
    }
    }
}

std::string PostgresqlConnection::quote(std::string_view value)
{
    // libpq's escaping stops at a NUL byte, and no text column could keep one: the
    // value is refused rather than cut short.
    if (value.find('\0') != std::string_view::npos)
        throw std::runtime_error("a text with a NUL byte cannot be stored in PostgreSQL");
    std::string result(value.size() * 2 + 3, '\0');
    int error = 0;
    auto size = Sql::PQescapeStringConn(_connection, result.data() + 1, value.data(), value.size(), &error);
    if (error != 0) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
    result[0] = '\'';
    result[size + 1] = '\'';
    result.resize(size + 2);
    return result;
}

std::string PostgresqlConnection::quoteBinary(std::string_view value)
{
    size_t size = 0;
    auto *escaped =
        Sql::PQescapeByteaConn(_connection, reinterpret_cast<const unsigned char *>(value.data()), value.size(), &size);
    if (escaped == nullptr) throw std::runtime_error(trimmed(Sql::PQerrorMessage(_connection)));
    // The size counts the terminating NUL.
    std::string result = "'" + std::string(reinterpret_cast<char *>(escaped), size > 0 ? size - 1 : 0) + "'::bytea";
    Sql::PQfreemem(escaped);
    return result;
}

unsigned long PostgresqlConnection::lastInsertID()
{
    // The serial columns' sequences know the last id this session took.
    try
    {
        auto result = query("select lastval()", sizeof "select lastval()" - 1);
        return result->rows() == 0 ? 0 : static_cast<unsigned long>(Row(result, 0)[0]);
    }
    catch (const std::exception &)
    {
        return 0;
    }
}

bool PostgresqlConnection::characterSet(const std::string &name)
{
    // libpq's own call waits without a bound; libpq follows the server's report of the change as well
    try
    {
        const std::string statement = "set client_encoding to " + quote(name);
        query(statement.data(), statement.size());
        return true;
    }
    catch (const Timeout &)
    {
        throw;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool PostgresqlConnection::defaultCharacterSet()
{
    // the session's default, from its start; libpq follows the server's report of the change
    try
    {
        query("reset client_encoding", sizeof "reset client_encoding" - 1);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool PostgresqlConnection::reusable()
{
    if (_abandoned || Sql::PQstatus(_connection) != CONNECTION_OK || PQtransactionStatus(_connection) != PQTRANS_IDLE)
        return false;
    // Between statements the server has nothing to say: a readable socket is its closing (a terminated backend,
    // a restart) or a notice that it is about to, which a statement would only find on its way.
    pollfd socket = {PQsocket(_connection), POLLIN, 0};
    return socket.fd >= 0 && poll(&socket, 1, 0) == 0;
}

std::string PostgresqlConnection::type(const Column &column) const
{
    switch (column.type)
    {
    case Type::integer:
        return column.autoIncrement ? "serial" : "int";
    case Type::smallinteger:
        return column.autoIncrement ? "serial" : "smallint";
    case Type::biginteger:
        return column.autoIncrement ? "bigserial" : "bigint";
    case Type::varchar:
        return "varchar(" + std::to_string(column.length) + ")";
    case Type::binary:
        return "bytea";
    case Type::datetime:
        return "timestamp";
    default:
        return "text";
    }
}

std::string PostgresqlConnection::definition(const Column &column) const
{
    std::string result = quoteIdentifier(column.name) + " " + type(column);
    if (column.notNull) result += " not null";
    if (column.primaryKey) result += " primary key";
    return result + defaultClause(column, true);
}

Table PostgresqlConnection::describe(const std::string &name)
{
    Table table(name);
    auto run = [this](const std::string &text) { return query(text.data(), text.size()); };
    auto columns = run("select column_name, data_type, character_maximum_length, column_default, is_nullable "
                       "from information_schema.columns where table_schema = current_schema() and table_name = " +
                       quote(name));
    for (size_t i = 0; i < columns->rows(); ++i)
    {
        Row row(columns, i);
        auto value = row[3].str();
        bool ai = value.rfind("nextval(", 0) == 0;
        auto column =
            std::make_shared<Column>(row[0].str(), typeOf(row[1].str()), static_cast<int>(row[2]),
                                     ai ? std::string() : normalizeDefault(value), row[4].str() == "NO", false, ai);
        if (ai) table.autoIncrement = column->name;
        table.add(std::move(column));
    }
    if (columns->rows() == 0) return table;

    auto keys = run("select c.relname, i.indisunique, i.indisprimary, a.attname from pg_index i "
                    "join pg_class c on c.oid = i.indexrelid join pg_class t on t.oid = i.indrelid "
                    "join pg_namespace n on n.oid = t.relnamespace "
                    "cross join lateral unnest(i.indkey) with ordinality as k(attnum, position) "
                    "join pg_attribute a on a.attrelid = t.oid and a.attnum = k.attnum "
                    "where n.nspname = current_schema() and t.relname = " +
                    quote(name) + " order by c.relname, k.position");
    std::map<std::string, std::pair<bool, std::vector<std::string>>> found;
    for (size_t i = 0; i < keys->rows(); ++i)
    {
        Row row(keys, i);
        if (row[2].str() == "t")
        {
            table.primaryKey = row[3].str();
            if (auto column = table.columns.find(table.primaryKey); column != table.columns.end())
                column->second->primaryKey = true;
            continue;
        }
        auto &key = found[row[0].str()];
        key.first = row[1].str() == "t";
        key.second.push_back(row[3].str());
    }
    for (auto &[key, value] : found)
        table.add(std::make_shared<Index>(key, std::move(value.second), value.first));
    return table;
}

std::vector<std::string> PostgresqlConnection::fixStatements(const Table &live, const Table &table,
                                                             const Difference &difference, bool)
{
    auto alter = "alter table " + quoteIdentifier(table.name) + " ";
    std::vector<std::string> statements;
    for (const auto &key : difference.dropKeys)
        statements.push_back("drop index " + quoteIdentifier(key));
    for (const auto *column : difference.missing)
        statements.push_back(alter + "add column " + definition(*column));
    for (const auto *column : difference.differing)
    {
        const auto &current = *live.columns.at(column->name);
        auto name = quoteIdentifier(column->name);
        auto change = alter + "alter column " + name + " ";
        Column declared = *column;
        declared.autoIncrement = false;
        auto plain = type(declared);
        auto textual = [](Type type) { return type == Type::varchar || type == Type::longtext; };
        if (textual(current.type) && textual(column->type))
        {
            // Without an explicit cast a value too long for the new length is an
            // error; with one it would be cut short.
            if (current.type != column->type || current.length != column->length)
                statements.push_back(change + "type " + plain);
        }
        else if (!current.compatible(column->type))
            // An explicit cast to varchar(n) cuts; a text taken on by the column does not.
            statements.push_back(change + "type " + plain + " using " + name +
                                 "::" + (textual(column->type) ? std::string("text") : plain));
        if (column->autoIncrement && !current.autoIncrement)
        {
            // What "serial" would have made: a sequence owned by the column, past its values.
            auto sequence = quoteIdentifier(table.name + "_" + column->name + "_seq");
            statements.push_back("create sequence if not exists " + sequence + " owned by " +
                                 quoteIdentifier(table.name) + "." + name);
            statements.push_back("select setval(" + quote(sequence) + ", coalesce(max(" + name +
                                 "), 0) + 1, false) from " + quoteIdentifier(table.name));
            statements.push_back(change + "set default nextval(" + quote(sequence) + ")");
        }
        else if (!column->autoIncrement)
        {
            auto clause = defaultClause(*column, true);
            statements.push_back(change + (clause.empty() ? "drop default" : "set" + clause));
        }
        if (column->notNull && !current.notNull)
        {
            auto value = defaultValue(*column, true);
            if (!value.empty())
                statements.push_back("update " + quoteIdentifier(table.name) + " set " + name + " = " + value +
                                     " where " + name + " is null");
        }
        if (column->notNull != current.notNull)
            statements.push_back(change + (column->notNull ? "set not null" : "drop not null"));
    }
    for (const auto &column : difference.obsolete)
        statements.push_back(alter + "drop column " + quoteIdentifier(column));
    for (const auto *key : difference.addKeys)
        statements.push_back(keyStatement(table.name, *key));
    return statements;
}

} // namespace Norvander::Sql
