// Set and get round trips per second through the key-value store, side by side with
// the floor of each engine: for the directory engine the plain system calls on the
// same files (write, fsync, rename, read; and with the directory synced as the engine
// does), for the SQLite engine its upsert and select through SQLite's own C API with
// prepared statements, on a table of the same layout (with the index on the expiry).
#include "nosql/connection.h"
#include "nosql/core.h"
#include "nosql/handler.h"
#include "nosql/monitor.h"
#include "nosql/reference.h"

#include "foundation/event/loop.h"

#include <benchmark/benchmark.h>
#include <ev.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace Norvander;

namespace
{

const std::string &scratch()
{
    static std::string directory = []
    {
        char pattern[] = "/tmp/kestrom-nosql-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        return std::string(pattern);
    }();
    return directory;
}

struct Quiet : NoSql::Monitor
{
    bool ready = false;
    void onConnected(NoSql::Connection *) override { ready = true; }
    void onError(NoSql::Connection *, const char *message) override { throw std::runtime_error(message); }
};

struct Waiter : NoSql::Handler
{
    bool done = false;
    bool ok = false;
    std::string value;
    void onStored(NoSql::Reference *, const std::string &) override { done = ok = true; }
    void onNotStored(NoSql::Reference *, const std::string &) override { done = true; }
    void onFound(NoSql::Reference *, const std::string &, std::string &&found) override
    {
        value = std::move(found);
        done = ok = true;
    }
    void onNotFound(NoSql::Reference *, const std::string &) override { done = true; }
};

class Loop : public Event::ThreadLoop
{
};

/// Set then get of keys taken in turn from a small set, each waited for.
void store(benchmark::State &state, const std::string &address)
{
    Loop loop;
    Quiet quiet;
    NoSql::Connection connection(&loop, address, &quiet);
    while (!quiet.ready)
        ev_run(loop.loop(), EVRUN_ONCE);
    NoSql::Reference reference(&loop, &connection);
    std::string value(static_cast<size_t>(state.range(0)), 'v');
    size_t round = 0;
    for (auto _ : state)
    {
        std::string key = "message-" + std::to_string(round++ % 64);
        Waiter stored, found;
        reference.set(key, value.data(), value.size(), 3600, &stored);
        while (!stored.done)
            ev_run(loop.loop(), EVRUN_ONCE);
        reference.get(key, &found);
        while (!found.done)
            ev_run(loop.loop(), EVRUN_ONCE);
        if (!stored.ok || found.value.size() != value.size()) state.SkipWithError("round trip failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

/// A get of a key that is not there: what a round trip costs besides the store itself.
void HandOver(benchmark::State &state)
{
    Loop loop;
    Quiet quiet;
    NoSql::Connection connection(&loop, "dir://" + scratch() + "/empty", &quiet);
    while (!quiet.ready)
        ev_run(loop.loop(), EVRUN_ONCE);
    NoSql::Reference reference(&loop, &connection);
    for (auto _ : state)
    {
        Waiter missing;
        reference.get("missing", &missing);
        while (!missing.done)
            ev_run(loop.loop(), EVRUN_ONCE);
    }
    state.SetItemsProcessed(state.iterations());
}

void DirectoryEngine(benchmark::State &state)
{
    std::string root = scratch() + "/engine";
    store(state, "dir://" + root);
}

void SqliteEngine(benchmark::State &state)
{
    store(state, "sqlite://" + scratch() + "/engine.sqlite");
}

void check(bool ok, const char *what)
{
    if (!ok) throw std::runtime_error(what);
}

/// The same files as the engine writes, by the system calls alone.
void directoryFloor(benchmark::State &state, bool syncDirectory)
{
    std::string root = scratch() + (syncDirectory ? "/floor-synced" : "/floor");
    std::string value(static_cast<size_t>(state.range(0)), 'v');
    size_t round = 0;
    std::string read;
    for (auto _ : state)
    {
        std::string key = "message-" + std::to_string(round++ % 64);
        std::string hash = NoSql::Detail::sha256(key);
        std::string dir = root + "/" + hash.substr(0, 2) + "/" + hash.substr(2, 2);
        std::filesystem::create_directories(dir);
        std::string path = dir + "/" + hash, temporary = path + ".tmp";
        std::string head = "0 " + std::to_string(key.size()) + "\n" + key + "\n";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
        check(fd >= 0, "open");
        check(write(fd, head.data(), head.size()) == ssize_t(head.size()), "write");
        check(write(fd, value.data(), value.size()) == ssize_t(value.size()), "write");
        check(fsync(fd) == 0, "fsync");
        close(fd);
        check(rename(temporary.c_str(), path.c_str()) == 0, "rename");
        if (syncDirectory)
        {
            int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            check(directory >= 0 && fsync(directory) == 0, "fsync directory");
            close(directory);
        }
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "open");
        struct stat status;
        fstat(fd, &status);
        read.resize(static_cast<size_t>(status.st_size));
        check(::read(fd, read.data(), read.size()) == ssize_t(read.size()), "read");
        close(fd);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DirectoryFloor(benchmark::State &state)
{
    directoryFloor(state, false);
}

void DirectoryFloorSyncedDirectory(benchmark::State &state)
{
    directoryFloor(state, true);
}

/// The engine's statements through SQLite alone, prepared once.
void SqliteFloor(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open((scratch() + "/floor.sqlite").c_str(), &db) == SQLITE_OK, "sqlite3_open");
    check(sqlite3_exec(db,
                       "create table if not exists nosql (hash char(64) not null primary key, name blob not null, "
                       "expire integer not null, value blob not null)",
                       nullptr, nullptr, nullptr) == SQLITE_OK,
          "create");
    check(sqlite3_exec(db, "create index if not exists nosql_expire on nosql (expire)", nullptr, nullptr, nullptr) ==
              SQLITE_OK,
          "index");
    sqlite3_stmt *upsert = nullptr, *select = nullptr;
    check(sqlite3_prepare_v2(db, "insert or replace into nosql (hash, name, expire, value) values (?, ?, ?, ?)", -1,
                             &upsert, nullptr) == SQLITE_OK,
          "prepare");
    check(sqlite3_prepare_v2(db, "select name, expire, value from nosql where hash = ?", -1, &select, nullptr) ==
              SQLITE_OK,
          "prepare");
    std::string value(static_cast<size_t>(state.range(0)), 'v');
    size_t round = 0;
    for (auto _ : state)
    {
        std::string key = "message-" + std::to_string(round++ % 64);
        std::string hash = NoSql::Detail::sha256(key);
        sqlite3_bind_text(upsert, 1, hash.data(), int(hash.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert, 2, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(upsert, 3, 0);
        sqlite3_bind_blob(upsert, 4, value.data(), int(value.size()), SQLITE_STATIC);
        check(sqlite3_step(upsert) == SQLITE_DONE, "upsert");
        sqlite3_reset(upsert);
        sqlite3_bind_text(select, 1, hash.data(), int(hash.size()), SQLITE_STATIC);
        check(sqlite3_step(select) == SQLITE_ROW, "select");
        std::string found(static_cast<const char *>(sqlite3_column_blob(select, 2)), sqlite3_column_bytes(select, 2));
        benchmark::DoNotOptimize(found.data());
        sqlite3_reset(select);
    }
    sqlite3_finalize(upsert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(HandOver)->UseRealTime();
BENCHMARK(DirectoryEngine)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(DirectoryFloor)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(DirectoryFloorSyncedDirectory)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(SqliteEngine)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(SqliteFloor)->Arg(1024)->Arg(100 * 1024)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
    return 0;
}
