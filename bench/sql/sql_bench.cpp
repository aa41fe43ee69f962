// Prepared inserts and selects per second, through the client and through each
// engine's own C API with server-side prepared statements, on the same tables of a
// SQLite file, the private PostgreSQL cluster and the private MariaDB server.
#include "benchmarks.h"
#include "servers.h"

#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Norvander::Sql;

namespace
{

// Measures single-row inserts and primary-key selects on three engines, once through the client
// and once through the engine's C API. main sets the SQLite address, fills the tables for every
// engine and then registers a client and a C API benchmark for each operation. Both sides of a
// pair use the same tables, key sequence and values, so the difference between them is the cost of
// the client. Connections are opened before the timed loops and are not part of the figures.
constexpr int selectRows = 1000;
// Empty until main's setup sets it; address() passes it on, so no SQLite connection may be opened
// earlier.
std::string sqliteAddress;

std::string address(const std::string &engine)
{
    return SqlTest::address(engine, sqliteAddress);
}

// For statements whose rows are of no interest: the result is built and dropped at once.
void run(Connection &db, const std::string &text)
{
    Rows rows(&db, text);
}

/// Fresh tables: one to insert into, one of selectRows rows to select from.
void prepareTables(const std::string &engine)
{
    Connection db{Dsn(address(engine))};
    // The servers can still hold tables from an earlier run, so both are dropped before they are
    // created.
    run(db, "drop table if exists kb_insert");
    run(db, "drop table if exists kb_select");
    // No primary key here: every insert benchmark counts its ids from 0 again, so the same id is
    // stored many times.
    run(db, "create table kb_insert (id integer not null, name varchar(64) not null, value integer not null)");
    run(db,
        "create table kb_select (id integer not null primary key, name varchar(64) not null, value integer not null)");
    // WAL mode is recorded in the database file, so setting it once also covers the connections
    // opened later.
    if (engine == "sqlite") run(db, "pragma journal_mode = wal");
    // One transaction around the whole fill avoids a commit for each of the 1000 rows.
    run(db, "begin");
    for (int i = 0; i < selectRows; ++i)
    {
        Statement insert(&db, "insert into kb_select (id, name, value) values (?, ?, ?)");
        // Row 7 becomes (7, "name 7", 21). The ids run from 0 to 999 without gaps, which the
        // selects rely on to find a row for each key.
        insert << i << "name " + std::to_string(i) << i * 3;
        if (!insert.execute()) throw std::runtime_error("cannot fill kb_select");
    }
    run(db, "commit");
}

// Unlike the journal mode, synchronous belongs to the connection, so it has to be set on each new
// one.
std::unique_ptr<Connection> open(const std::string &engine)
{
    auto db = std::make_unique<Connection>(Dsn(address(engine)));
    // Neither side waits for the disk, so both measure the same work.
    if (engine == "sqlite") run(*db, "pragma synchronous = off");
    return db;
}

void ClientInsert(benchmark::State &state, const std::string &engine)
{
    auto db = open(engine);
    int id = 0;
    for (auto _ : state)
    {
        // The statement object is made anew in each iteration, so its construction is part of the
        // measured time; the C API versions prepare once before the loop.
        Statement insert(db.get(), "insert into kb_insert (id, name, value) values (?, ?, ?)");
        insert << id << "a name with a quote ' in it" << id * 3;
        if (!insert.execute()) state.SkipWithError("insert failed");
        ++id;
    }
    state.SetItemsProcessed(state.iterations());
}

void ClientSelect(benchmark::State &state, const std::string &engine)
{
    auto db = open(engine);
    int id = 0;
    long sum = 0;
    for (auto _ : state)
    {
        Statement select(db.get(), "select id, name, value from kb_select where id = ?");
        // Keys run from 0 to 999 and then start again, so iteration 1000 reads id 0.
        select << id++ % selectRows;
        Rows rows(select);
        // Reading both columns makes the client deliver their values: id 7 adds 21 for the value
        // and 6 for the length of "name 7".
        for (auto row : rows)
            sum += static_cast<long>(row["value"]) + static_cast<long>(row["name"].size());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// The references, each as a user of that engine's C API would write it.

void SqliteInsert(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(Dsn(sqliteAddress).file().c_str(), &db);
    // Same setting as in open(), so that both SQLite inserts skip the sync to disk.
    sqlite3_exec(db, "pragma synchronous = off", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into kb_insert (id, name, value) values (?, ?, ?)", -1, &insert, nullptr);
    int id = 0;
    for (auto _ : state)
    {
        sqlite3_bind_int(insert, 1, id);
        // SQLITE_STATIC tells SQLite not to copy the text, which is allowed because a literal
        // outlives the statement.
        sqlite3_bind_text(insert, 2, "a name with a quote ' in it", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, id * 3);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(insert);
        ++id;
    }
    // Statements are finalized first, since sqlite3_close refuses to close a connection that still
    // has any.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void SqliteSelect(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(Dsn(sqliteAddress).file().c_str(), &db);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "select id, name, value from kb_select where id = ?", -1, &select, nullptr);
    int id = 0;
    long sum = 0;
    for (auto _ : state)
    {
        sqlite3_bind_int(select, 1, id++ % selectRows);
        // id is the primary key, so this gives at most one row; the next step reports the end.
        while (sqlite3_step(select) == SQLITE_ROW)
        {
            // Fetched as text first, so that the byte count on the next line refers to the UTF-8
            // form. Columns count from 0, while bound parameters count from 1.
            sqlite3_column_text(select, 1);
            sum += sqlite3_column_int(select, 2) + sqlite3_column_bytes(select, 1);
        }
        sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

PGconn *pgConnect()
{
    Dsn dsn(address("postgresql"));
    // Kept in a variable because the call below takes a pointer into it.
    auto port = std::to_string(dsn.port());
    PGconn *db = PQsetdbLogin(dsn.host().c_str(), port.c_str(), nullptr, nullptr, dsn.database().c_str(),
                              dsn.user().c_str(), dsn.password().c_str());
    if (PQstatus(db) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(db));
    return db;
}

void PostgresqlInsert(benchmark::State &state)
{
    PGconn *db = pgConnect();
    // Prepared once under a name that each execution refers to. The null type list leaves the
    // server to infer the parameter types.
    PQclear(PQprepare(db, "insert", "insert into kb_insert (id, name, value) values ($1, $2, $3)", 3, nullptr));
    int id = 0;
    for (auto _ : state)
    {
        // Parameters go over as text, and these strings must live until the call has sent them.
        // The null format list and the final 0 select text in both directions.
        auto first = std::to_string(id), third = std::to_string(id * 3);
        const char *values[] = {first.c_str(), "a name with a quote ' in it", third.c_str()};
        PGresult *result = PQexecPrepared(db, "insert", 3, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_COMMAND_OK) state.SkipWithError("insert failed");
        PQclear(result);
        ++id;
    }
    PQfinish(db);
    state.SetItemsProcessed(state.iterations());
}

void PostgresqlSelect(benchmark::State &state)
{
    PGconn *db = pgConnect();
    PQclear(PQprepare(db, "select", "select id, name, value from kb_select where id = $1", 1, nullptr));
    int id = 0;
    long sum = 0;
    for (auto _ : state)
    {
        auto key = std::to_string(id++ % selectRows);
        const char *values[] = {key.c_str()};
        PGresult *result = PQexecPrepared(db, "select", 1, values, nullptr, nullptr, 0);
        // Results come back as text, so the number is parsed here; the length is in bytes.
        for (int row = 0; row < PQntuples(result); ++row)
            sum += std::strtol(PQgetvalue(result, row, 2), nullptr, 10) + PQgetlength(result, row, 1);
        PQclear(result);
    }
    benchmark::DoNotOptimize(sum);
    PQfinish(db);
    state.SetItemsProcessed(state.iterations());
}

MYSQL *myConnect()
{
    Dsn dsn(address("mysql"));
    MYSQL *db = mysql_init(nullptr);
    if (mysql_real_connect(db, dsn.host().c_str(), dsn.user().c_str(), dsn.password().c_str(), dsn.database().c_str(),
                           dsn.port(), nullptr, 0) == nullptr)
        throw std::runtime_error(mysql_error(db));
    return db;
}

void MysqlInsert(benchmark::State &state)
{
    MYSQL *db = myConnect();
    MYSQL_STMT *insert = mysql_stmt_init(db);
    const char *text = "insert into kb_insert (id, name, value) values (?, ?, ?)";
    mysql_stmt_prepare(insert, text, std::strlen(text));
    // The bindings store the addresses of these variables, so one bind before the loop is enough
    // and each execution picks up their current values.
    int id = 0, value = 0;
    char name[] = "a name with a quote ' in it";
    unsigned long length = std::strlen(name);
    MYSQL_BIND bind[3];
    // Zeroed so that the fields not set below, such as the null indicator, keep their defaults.
    std::memset(bind, 0, sizeof bind);
    bind[0].buffer_type = MYSQL_TYPE_LONG;
    bind[0].buffer = &id;
    bind[1].buffer_type = MYSQL_TYPE_STRING;
    bind[1].buffer = name;
    bind[1].length = &length;
    bind[2].buffer_type = MYSQL_TYPE_LONG;
    bind[2].buffer = &value;
    mysql_stmt_bind_param(insert, bind);
    for (auto _ : state)
    {
        value = id * 3;
        if (mysql_stmt_execute(insert) != 0) state.SkipWithError("insert failed");
        ++id;
    }
    mysql_stmt_close(insert);
    mysql_close(db);
    state.SetItemsProcessed(state.iterations());
}

void MysqlSelect(benchmark::State &state)
{
    MYSQL *db = myConnect();
    MYSQL_STMT *select = mysql_stmt_init(db);
    const char *text = "select id, name, value from kb_select where id = ?";
    mysql_stmt_prepare(select, text, std::strlen(text));
    int key = 0, id = 0, value = 0;
    // varchar(64) plus one byte for a terminator.
    char name[65];
    unsigned long length = 0;
    MYSQL_BIND parameter[1], result[3];
    std::memset(parameter, 0, sizeof parameter);
    std::memset(result, 0, sizeof result);
    parameter[0].buffer_type = MYSQL_TYPE_LONG;
    parameter[0].buffer = &key;
    result[0].buffer_type = MYSQL_TYPE_LONG;
    result[0].buffer = &id;
    result[1].buffer_type = MYSQL_TYPE_STRING;
    result[1].buffer = name;
    result[1].buffer_length = sizeof name;
    result[1].length = &length;
    result[2].buffer_type = MYSQL_TYPE_LONG;
    result[2].buffer = &value;
    mysql_stmt_bind_param(select, parameter);
    mysql_stmt_bind_result(select, result);
    int next = 0;
    long sum = 0;
    for (auto _ : state)
    {
        // Changes the bound parameter in place; the statement is not bound again.
        key = next++ % selectRows;
        mysql_stmt_execute(select);
        // Buffered like the client's rows.
        mysql_stmt_store_result(select);
        // Fetch returns 0 for a row and fills value and length through the result bindings. Any
        // other return, such as the one for no more data, ends the loop.
        while (mysql_stmt_fetch(select) == 0)
            sum += value + static_cast<long>(length);
        // Releases the stored rows before the statement is executed again.
        mysql_stmt_free_result(select);
    }
    benchmark::DoNotOptimize(sum);
    mysql_stmt_close(select);
    mysql_close(db);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    return SqlTest::runBenchmarks(
        argc, argv,
        []
        {
            // Must come first, as preparing the SQLite tables already needs the address.
            sqliteAddress = "sqlite://" + SqlTest::scratch() + "/bench.sqlite";
            for (const char *engine : {"sqlite", "postgresql", "mysql"})
                prepareTables(engine);
            // A std::string rather than the bare pointer, so that the names can be joined with +
            // and the comparisons below test the text.
            for (const std::string engine : {"sqlite", "postgresql", "mysql"})
            {
                // Per second of wall time: the servers' share of the work is not this process's CPU time.
                benchmark::RegisterBenchmark(("Insert/" + engine + "/client").c_str(), ClientInsert, engine)
                    ->UseRealTime();
                // Picks the reference for the engine, giving names such as Insert/mysql/capi
                // beside Insert/mysql/client.
                benchmark::RegisterBenchmark(("Insert/" + engine + "/capi").c_str(), engine == "sqlite" ? SqliteInsert
                                                                                     : engine == "postgresql"
                                                                                         ? PostgresqlInsert
                                                                                         : MysqlInsert)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Select/" + engine + "/client").c_str(), ClientSelect, engine)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Select/" + engine + "/capi").c_str(), engine == "sqlite" ? SqliteSelect
                                                                                     : engine == "postgresql"
                                                                                         ? PostgresqlSelect
                                                                                         : MysqlSelect)
                    ->UseRealTime();
            }
        });
}
