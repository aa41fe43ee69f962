// What GET "/capacities" costs with 10,000 capacities and 50,000 rules in a SQLite file:
// the console's view, serialised as its answer, beside its two queries with every cell
// read through the SQL client alone.
#include "config/helpers.h"
#include "sql/batches.h"

#include "database/queries.h"
#include "database/tables.h"
#include "foundation/json/value.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/capacity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int capacities = 10000;
constexpr int rules = 50000;

// Filled by prepare() and read by both benchmarks, which open their own connections to the same
// database.
std::unique_ptr<ConfigTest::Build> build;
std::unique_ptr<Config::File> config;

void prepare()
{
    build = std::make_unique<ConfigTest::Build>();
    config = (*build)();
    Database::Tables(config->database()).create();
    Norvander::Sql::Connection db(config->database().dsn());
    // One transaction around both bulk inserts, as SQLite would otherwise commit each statement on
    // its own.
    Norvander::Sql::Rows(&db, "begin");
    SqlTest::insert(db, "insert into capacity (name, precedence, flags, meaningful, domain_maxconnections) values ",
                    capacities,
                    [](int i)
                    {
                        // For i = 300 the row is precedence 9700, flags -84, meaningful 94 and 20
                        // connections. Precedence falls as i rises, so its order is the reverse of
                        // the insertion's.
                        return "'warm-up " + std::to_string(i) + "', " + std::to_string(capacities - i) + ", " +
                               std::to_string(i % 256 - 128) + ", " + std::to_string(i % 7 * 37 - 128) + ", " +
                               std::to_string(i % 40);
                    });
    SqlTest::insert(db, "insert into capacity_rules (pool_id, localip, domain, capacity_id) values ", rules,
                    [](int i)
                    {
                        // every other rule names a local IP, the rest a pool
                        const bool ip = i % 2 == 0;
                        std::string localip =
                            ip ? "'192.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "'" : "''";
                        // i = 301 gives pool 1, no address, d301.example and capacity 302. The
                        // modulo spreads the rules evenly, five to a capacity, and the + 1 expects
                        // capacity ids that count from 1.
                        return (ip ? std::string("-1") : std::to_string(i % 30)) + ", " + localip + ", 'd" +
                               std::to_string(i) + ".example', " + std::to_string(i % capacities + 1);
                    });
    Norvander::Sql::Rows(&db, "commit");
}

// The connection is opened outside the timed loop, so an iteration pays for the queries, the view
// and its serialising.
void View(benchmark::State &state)
{
    Norvander::Sql::Connection db(config->database().dsn());
    for (auto _ : state)
    {
        std::string answer = Web::capacities_view(db).str();
        benchmark::DoNotOptimize(answer.data());
        state.counters["bytes"] = static_cast<double>(answer.size());
    }
}

// The floor for View: adding up the cell sizes makes the loop touch each column of each row
// without building an answer.
void Queries(benchmark::State &state)
{
    Norvander::Sql::Connection db(config->database().dsn());
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const char *query : {Database::q_select_capacity_all_rules, Database::q_select_capacities})
            for (const auto &row : Norvander::Sql::Rows(&db, query))
                for (size_t column = 0; column < row.size(); ++column)
                    bytes += row[column].size();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of the arguments before the slow preparation starts.
    benchmark::Initialize(&argc, argv);
    // Runs once and before any timing, so both benchmarks read the same rows.
    prepare();
    benchmark::RegisterBenchmark("Capacities/sqlite/view", View)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Capacities/sqlite/queries", Queries)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The configuration was made by the build, so it is released first, after the last benchmark
    // has closed its connection.
    config.reset();
    build.reset();
    return 0;
}
