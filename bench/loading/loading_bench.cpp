// The complete settings load: 100k suppressions, 50k error rules, 20k pool IPs in 200
// pools, 10k capacities with 50k rules and 1k pauses, loaded by the loader (every
// group, as at start-up) and reloaded for the pauses alone, beside the same queries
// with every cell read through the SQL client and nothing built.
#include "config/helpers.h"
#include "fixtures/freeports.h"
#include "sql/batches.h"
#include "sql/benchmarks.h"
#include "sql/servers.h"

#include "application/groups.h"
#include "database/handler.h"
#include "database/loader.h"
#include "database/queries.h"
#include "database/tables.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "local/deliveryqueries.h"
#include "local/pauses.h"
#include "local/suppressions.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Norvander::Sql::Connection;
using Norvander::Sql::Rows;
using SqlTest::insert;

namespace
{

constexpr int suppressions = 100000;
constexpr int errors = 50000;
constexpr int pools = 200;
constexpr int poolIps = 20000;
constexpr int capacities = 10000;
constexpr int rules = 50000;
constexpr int pauses = 1000;

std::string sqliteAddress;

std::string address(const std::string &engine)
{
    return SqlTest::address(engine, sqliteAddress);
}

std::unique_ptr<Config::File> config(const std::string &engine)
{
    // no broker listens: the load's broker connection fails at once and is not measured
    static const int closed = Fixtures::freePorts(1)[0];
    return ConfigTest::Build::make({"kestrom", "--ignore-global-config", "--application-log=stderr",
                                    "--database-address=" + address(engine), "--server-id=7",
                                    "--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(closed) + "/"});
}

std::string ip(int i)
{
    return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
           std::to_string(i % 256);
}

void prepare(const std::string &engine)
{
    auto file = config(engine);
    Database::Tables tables(file->database());
    tables.purge();
    Connection db(file->database().dsn());
    Rows(&db, "begin");
    auto n = [](int i) { return std::to_string(i); };
    insert(db, "insert into suppressions (value, code, extended, description, enabled) values ", suppressions,
           [&](int i)
           {
               std::string value =
                   i % 2 ? "user" + n(i) + "@domain" + n(i % 1000) + ".example" : "whole" + n(i) + ".example";
               return "'" + value + "', 550, '5.1.1', 'bounced', 1";
           });
    insert(db,
           "insert into errors (server, pool_id, localip, domain, tag, code, extended, description, enabled) values ",
           errors,
           [&](int i)
           {
               std::string scope = i % 3 == 0   ? "-1, '', 'error" + n(i) + ".example'"
                                   : i % 3 == 1 ? n(i % pools + 1) + ", '', 'error" + n(i) + ".example'"
                                                : "-1, '" + ip(i) + "', 'error" + n(i) + ".example'";
               return "0, " + scope + ", 'tag" + n(i % 10) + "', 5, '5.7.1', 'refused', 1";
           });
    insert(db, "insert into pools (id, name, description) values ", pools,
           [&](int i) { return n(i + 1) + ", 'pool" + n(i + 1) + "', ''"; });
    insert(db, "insert into pool_ips (pool_id, localip) values ", poolIps,
           [&](int i) { return n(i % pools + 1) + ", '" + ip(i) + "'"; });
    insert(
        db, "insert into capacity (id, name, precedence, domain_maxmessages, ip_maxconnections, timeout_data) values ",
        capacities,
        [&](int i) { return n(i + 1) + ", 'capacity " + n(i) + "', " + n(i % 17) + ", " + n(i % 600) + ", 3, 120"; });
    insert(db, "insert into capacity_rules (pool_id, localip, domain, capacity_id) values ", rules,
           [&](int i)
           {
               std::string scope = i % 4 == 0   ? "-1, '', 'domain" + n(i) + ".example'"
                                   : i % 4 == 1 ? n(i % pools + 1) + ", '', 'pool" + n(i) + ".example'"
                                   : i % 4 == 2 ? "-1, '" + ip(i) + "', ''"
                                                : "-1, '" + ip(i) + "', 'pair" + n(i) + ".example'";
               return scope + ", " + n(i % capacities + 1);
           });
    insert(db, "insert into paused (localip, target, tag, server, expire) values ", pauses,
           [&](int i)
           {
               return "'', 'paused" + n(i) + ".example', '', " + n(i % 2 ? 0 : 7) + ", " +
                      std::to_string(i % 3 ? 0 : 4102444800L + i);
           });
    Rows(&db, "commit");
}

struct Delivered : Database::Handler
{
    size_t count = 0;
    void onLoaded(const std::shared_ptr<Database::Snapshot> &) override { ++count; }
};

/// Every cell read as text; the bytes read.
size_t read(const Rows &rows)
{
    size_t bytes = 0;
    for (const auto &row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            bytes += row[column].size();
    return bytes;
}

/// Every group, as at start-up: the loader's first load.
void Full(benchmark::State &state, const std::string &engine)
{
    auto file = config(engine);
    Norvander::Event::ThreadLoop loop;
    Delivered delivered;
    for (auto _ : state)
    {
        Database::Loader loader(&loop, file->database(), file->rabbit(), &delivered, settingsGroups());
        if (loader.snapshot()->suppressions()->suppressions().size() != suppressions)
            state.SkipWithError("suppressions missing");
    }
    state.SetItemsProcessed(state.iterations() * (suppressions + errors + poolIps + capacities + rules + pauses));
}

/// A reload of the pauses on the loader thread, until the main loop has the snapshot.
void Pauses(benchmark::State &state, const std::string &engine)
{
    auto file = config(engine);
    Norvander::Event::ThreadLoop loop;
    Delivered delivered;
    Database::Loader loader(&loop, file->database(), file->rabbit(), &delivered, settingsGroups());
    struct Quiet : Norvander::Event::TimerHandler
    {
    } quiet;
    // the loader's watchers never keep the loop running: this one does
    Norvander::Event::TimerWatcher tick(&loop, 1, 1, &quiet);
    for (auto _ : state)
    {
        size_t before = delivered.count;
        loader.reload(Database::UpdateFlag::pauses);
        while (delivered.count == before)
            ev_run(loop.loop(), EVRUN_ONCE);
    }
    if (loader.snapshot()->pauses()->clusterPauses().size() + loader.snapshot()->pauses()->serverPauses().size() !=
        pauses)
        state.SkipWithError("pauses missing");
}

/// The statements the full load runs, each cell read as text.
void Queries(benchmark::State &state, const std::string &engine)
{
    auto file = config(engine);
    Connection db(file->database().dsn());
    auto bound = [&](const char *query, auto... values)
    {
        Norvander::Sql::Statement statement(&db, query);
        (statement << ... << values);
        return read(Rows(statement));
    };
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const char *query :
             {Database::q_select_locals, Database::q_select_dns, Database::q_select_flood_responses,
              Database::q_select_capacity_schedules, Database::q_select_capacity_schedules_states,
              Database::q_select_capacities, Database::q_select_capacity_all_rules, Database::q_select_mta_names,
              Database::q_select_mx_pattern_groups, Database::q_select_ip_range_groups, Database::q_select_rest_tokens,
              Database::q_select_suppressions, Database::q_select_vapid, Database::q_select_notification_subscriptions})
            bytes += read(Rows(&db, query));
        for (const auto &row : Rows(&db, Database::q_select_pools))
            bytes += bound(Database::q_select_pool_ips, static_cast<long>(row[0]));
        bytes += bound(Database::q_select_external_mtas, 7);
        bytes += bound(Database::q_select_paused, 7, Norvander::Sql::BigInteger(time(nullptr)));
        bytes += bound(Database::q_select_errors, 7);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * (suppressions + errors + poolIps + capacities + rules + pauses));
}

/// The pauses query alone.
void PausesQuery(benchmark::State &state, const std::string &engine)
{
    auto file = config(engine);
    Connection db(file->database().dsn());
    for (auto _ : state)
    {
        Norvander::Sql::Statement statement(&db, Database::q_select_paused);
        statement << 7 << Norvander::Sql::BigInteger(time(nullptr));
        benchmark::DoNotOptimize(read(Rows(statement)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    return SqlTest::runBenchmarks(
        argc, argv,
        []
        {
            sqliteAddress = "sqlite://" + SqlTest::scratch() + "/loading.sqlite";
            for (const std::string engine : {"sqlite", "postgresql"})
            {
                prepare(engine);
                // wall time: the server's share of the work is not this process's CPU time
                for (auto [name, function] :
                     std::vector<std::pair<const char *, void (*)(benchmark::State &, const std::string &)>>{
                         {"Full/%s/loader", Full},
                         {"Full/%s/queries", Queries},
                         {"Pauses/%s/loader", Pauses},
                         {"Pauses/%s/query", PausesQuery}})
                {
                    char title[64];
                    snprintf(title, sizeof title, name, engine.c_str());
                    benchmark::RegisterBenchmark(title, function, engine)->UseRealTime()->Unit(benchmark::kMillisecond);
                }
            }
        });
}
