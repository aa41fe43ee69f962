#pragma once
/*
 * The SQL client libraries opened at run time: the MySQL or MariaDB client,
 * SQLite 3 and libpq, each from its candidate list on the first use of its
 * accessor, and not tried again when that failed. Their entry points, bound on
 * first call; the client types are opaque here. Any thread.
 */
#include "dynamic/entrypoint.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Norvander::Sql
{

struct MYSQL;
struct MYSQL_RES;
struct MYSQL_FIELD;
using MYSQL_ROW = char **;
using my_ulonglong = unsigned long long;
struct sqlite3;
struct sqlite3_stmt;
using sqlite3_int64 = long long;
struct PGconn;
struct PGresult;
using Oid = unsigned int;
using PQnoticeReceiver = void (*)(void *arg, const PGresult *result);

/// The MySQL or MariaDB client: runs mysql_server_init after a successful open and mysql_server_end at exit.
class MysqlLibrary : public Dynamic::Library
{
public:
    MysqlLibrary();
    ~MysqlLibrary() override;
};

/// The client the wrappers bind in.
const Dynamic::Library &library();
/// A client object of its own, for the MySQL back-end's second use.
const MysqlLibrary &mysql();
bool mysql_available();
/// Whether the client has the named entry point (mysql_optionsv, mysql_real_connect_nonblocking).
bool mysql_probe(const char *name);

namespace Sqlite
{
const Dynamic::Library &library();
}
bool sqlite_valid();

namespace Postgresql
{
const Dynamic::Library &library();
}
bool postgresql_valid();

template <Dynamic::Symbol Name, typename Sig> constexpr auto mysqlEntry = &Dynamic::Required<library, Name, Sig>::call;
template <Dynamic::Symbol Name, typename Sig>
constexpr auto sqliteEntry = &Dynamic::Required<Sqlite::library, Name, Sig>::call;
template <Dynamic::Symbol Name, typename Sig>
constexpr auto pqEntry = &Dynamic::Required<Postgresql::library, Name, Sig>::call;

// clang-format off
inline constexpr auto mysql_init = mysqlEntry<"mysql_init", MYSQL *(MYSQL *)>;
inline constexpr auto mysql_options = mysqlEntry<"mysql_options", int(MYSQL *, int option, const void *)>;
inline constexpr auto mysql_real_connect = mysqlEntry<"mysql_real_connect", MYSQL *(MYSQL *, const char *host,
    const char *user, const char *password, const char *database, unsigned int port, const char *socket,
    unsigned long flags)>;
inline constexpr auto mysql_set_character_set = mysqlEntry<"mysql_set_character_set", int(MYSQL *, const char *)>;
inline constexpr auto mysql_real_escape_string = mysqlEntry<"mysql_real_escape_string",
    unsigned long(MYSQL *, char *to, const char *from, unsigned long length)>;
inline constexpr auto mysql_real_query = mysqlEntry<"mysql_real_query", int(MYSQL *, const char *, unsigned long)>;
inline constexpr auto mysql_store_result = mysqlEntry<"mysql_store_result", MYSQL_RES *(MYSQL *)>;
inline constexpr auto mysql_field_count = mysqlEntry<"mysql_field_count", unsigned int(MYSQL *)>;
inline constexpr auto mysql_num_fields = mysqlEntry<"mysql_num_fields", unsigned int(MYSQL_RES *)>;
inline constexpr auto mysql_fetch_fields = mysqlEntry<"mysql_fetch_fields", MYSQL_FIELD *(MYSQL_RES *)>;
inline constexpr auto mysql_fetch_row = mysqlEntry<"mysql_fetch_row", MYSQL_ROW(MYSQL_RES *)>;
inline constexpr auto mysql_fetch_lengths = mysqlEntry<"mysql_fetch_lengths", unsigned long *(MYSQL_RES *)>;
inline constexpr auto mysql_data_seek = mysqlEntry<"mysql_data_seek", void(MYSQL_RES *, my_ulonglong)>;
inline constexpr auto mysql_free_result = mysqlEntry<"mysql_free_result", void(MYSQL_RES *)>;
inline constexpr auto mysql_insert_id = mysqlEntry<"mysql_insert_id", my_ulonglong(MYSQL *)>;
inline constexpr auto mysql_affected_rows = mysqlEntry<"mysql_affected_rows", my_ulonglong(MYSQL *)>;
inline constexpr auto mysql_error = mysqlEntry<"mysql_error", const char *(MYSQL *)>;
inline constexpr auto mysql_close = mysqlEntry<"mysql_close", void(MYSQL *)>;
inline constexpr auto mysql_thread_init = mysqlEntry<"mysql_thread_init", char()>;
inline constexpr auto mysql_thread_end = mysqlEntry<"mysql_thread_end", void()>;

inline constexpr auto sqlite3_open = sqliteEntry<"sqlite3_open", int(const char *, sqlite3 **)>;
inline constexpr auto sqlite3_close = sqliteEntry<"sqlite3_close", int(sqlite3 *)>;
inline constexpr auto sqlite3_exec = sqliteEntry<"sqlite3_exec", int(sqlite3 *, const char *sql,
    int (*callback)(void *, int, char **, char **), void *, char **error)>;
inline constexpr auto sqlite3_prepare = sqliteEntry<"sqlite3_prepare", int(sqlite3 *, const char *sql, int length,
    sqlite3_stmt **, const char **tail)>;
inline constexpr auto sqlite3_step = sqliteEntry<"sqlite3_step", int(sqlite3_stmt *)>;
inline constexpr auto sqlite3_finalize = sqliteEntry<"sqlite3_finalize", int(sqlite3_stmt *)>;
inline constexpr auto sqlite3_column_count = sqliteEntry<"sqlite3_column_count", int(sqlite3_stmt *)>;
inline constexpr auto sqlite3_column_name = sqliteEntry<"sqlite3_column_name", const char *(sqlite3_stmt *, int)>;
inline constexpr auto sqlite3_column_text = sqliteEntry<"sqlite3_column_text",
    const unsigned char *(sqlite3_stmt *, int)>;
inline constexpr auto sqlite3_column_blob = sqliteEntry<"sqlite3_column_blob", const void *(sqlite3_stmt *, int)>;
inline constexpr auto sqlite3_column_bytes = sqliteEntry<"sqlite3_column_bytes", int(sqlite3_stmt *, int)>;
inline constexpr auto sqlite3_changes = sqliteEntry<"sqlite3_changes", int(sqlite3 *)>;
inline constexpr auto sqlite3_last_insert_rowid = sqliteEntry<"sqlite3_last_insert_rowid", sqlite3_int64(sqlite3 *)>;
inline constexpr auto sqlite3_errmsg = sqliteEntry<"sqlite3_errmsg", const char *(sqlite3 *)>;
inline constexpr auto sqlite3_busy_timeout = sqliteEntry<"sqlite3_busy_timeout", int(sqlite3 *, int milliseconds)>;
inline constexpr auto sqlite3_busy_handler = sqliteEntry<"sqlite3_busy_handler",
    int(sqlite3 *, int (*)(void *, int count), void *)>;
inline constexpr auto sqlite3_vmprintf = sqliteEntry<"sqlite3_vmprintf", char *(const char *, va_list)>;
inline constexpr auto sqlite3_free = sqliteEntry<"sqlite3_free", void(void *)>;

inline constexpr auto PQsetdbLogin = pqEntry<"PQsetdbLogin", PGconn *(const char *host, const char *port,
    const char *options, const char *tty, const char *database, const char *login, const char *password)>;
inline constexpr auto PQstatus = pqEntry<"PQstatus", int(const PGconn *)>;
inline constexpr auto PQerrorMessage = pqEntry<"PQerrorMessage", char *(const PGconn *)>;
inline constexpr auto PQfinish = pqEntry<"PQfinish", void(PGconn *)>;
inline constexpr auto PQsetClientEncoding = pqEntry<"PQsetClientEncoding", int(PGconn *, const char *)>;
inline constexpr auto PQsetNoticeReceiver = pqEntry<"PQsetNoticeReceiver",
    PQnoticeReceiver(PGconn *, PQnoticeReceiver, void *)>;
inline constexpr auto PQescapeStringConn = pqEntry<"PQescapeStringConn",
    size_t(PGconn *, char *to, const char *from, size_t length, int *error)>;
inline constexpr auto PQescapeByteaConn = pqEntry<"PQescapeByteaConn",
    unsigned char *(PGconn *, const unsigned char *from, size_t length, size_t *toLength)>;
inline constexpr auto PQunescapeBytea = pqEntry<"PQunescapeBytea",
    unsigned char *(const unsigned char *from, size_t *toLength)>;
inline constexpr auto PQfreemem = pqEntry<"PQfreemem", void(void *)>;
inline constexpr auto PQexec = pqEntry<"PQexec", PGresult *(PGconn *, const char *)>;
inline constexpr auto PQresultStatus = pqEntry<"PQresultStatus", int(const PGresult *)>;
inline constexpr auto PQresultErrorMessage = pqEntry<"PQresultErrorMessage", char *(const PGresult *)>;
inline constexpr auto PQntuples = pqEntry<"PQntuples", int(const PGresult *)>;
inline constexpr auto PQnfields = pqEntry<"PQnfields", int(const PGresult *)>;
inline constexpr auto PQfname = pqEntry<"PQfname", char *(const PGresult *, int field)>;
inline constexpr auto PQftype = pqEntry<"PQftype", Oid(const PGresult *, int field)>;
inline constexpr auto PQfformat = pqEntry<"PQfformat", int(const PGresult *, int field)>;
inline constexpr auto PQgetvalue = pqEntry<"PQgetvalue", char *(const PGresult *, int row, int field)>;
inline constexpr auto PQgetlength = pqEntry<"PQgetlength", int(const PGresult *, int row, int field)>;
inline constexpr auto PQcmdTuples = pqEntry<"PQcmdTuples", char *(PGresult *)>;
inline constexpr auto PQclear = pqEntry<"PQclear", void(PGresult *)>;
// clang-format on

} // namespace Norvander::Sql
