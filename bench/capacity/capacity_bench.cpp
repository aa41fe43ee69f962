// The capacity group: loading 10k capacities and 50k rules from a SQLite file and the
// private PostgreSQL cluster, beside the same queries read through the SQL client
// alone; and one non-matching reply against 100 flood responses, beside the same
// patterns called directly.
#include "config/helpers.h"
#include "sql/batches.h"
#include "sql/benchmarks.h"
#include "sql/servers.h"

#include "capacity/settings.h"
#include "database/queries.h"
#include "database/tables.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <benchmark/benchmark.h>
#include <boost/regex.hpp>
#include <fnmatch.h>

#include <cstring>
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

constexpr int capacities = 10000;
constexpr int rules = 50000;
constexpr int responses = 100;

// Set in main's callback before prepare() and the benchmarks read it.
std::string sqliteAddress;

std::string address(const std::string &engine)
{
    return SqlTest::address(engine, sqliteAddress);
}

// For statements whose result is of no interest: constructing the Rows runs the text.
void run(Connection &db, const std::string &text)
{
    Rows rows(&db, text);
}

// Adds quotes and escapes nothing, so the text must contain no single quote; the generated names
// and addresses have none.
std::string literal(const std::string &text)
{
    return "'" + text + "'";
}

/// The patterns of the flood responses: a third each of regex, fnmatch and substr, none
/// of which matches the benchmark's reply.
struct Pattern
{
    const char *type;
    std::string text;
};

std::vector<Pattern> patterns()
{
    std::vector<Pattern> result;
    for (int i = 0; i < responses; ++i)
    {
        std::string n = std::to_string(i);
        // Gives 34 regex, 33 fnmatch and 33 substr patterns, interleaved. The number in the text
        // keeps them distinct, so no two are the same pattern.
        switch (i % 3)
        {
        case 0:
            // The reply starts with "450 ", so the beginning of the expression matches and the
            // search for one of the three phrases has to run before it fails.
            result.push_back({"regex", "4\\d\\d .*(too many|rate limit|throttl)\\w* " + n + ".*"});
            break;
        case 1:
            result.push_back({"fnmatch", "*try again later*" + n + "*"});
            break;
        default:
            result.push_back({"substr", "too many connections " + n});
            break;
        }
    }
    return result;
}

// Since no pattern matches, a match attempt has to rule out the whole list instead of stopping
// early.
const char *const reply = "450 4.2.1 The user you are trying to contact is receiving mail at a rate that "
                          "prevents additional messages from being delivered. Please resend your message later.";

void prepare(const std::string &engine)
{
    Connection db{Norvander::Sql::Dsn(address(engine))};
    auto config = ConfigTest::Build::make(
        {"kestrom", "--ignore-global-config", "--application-log=stderr", "--database-address=" + address(engine)});
    Database::Tables tables(config->database());
    tables.purge();
    // One transaction around all 60000 rows spares a commit per insert statement, which would be
    // slow on SQLite in particular.
    run(db, "begin");
    insert(db,
           "insert into capacity (id, name, precedence, domain_maxmessages, ip_maxconnections, timeout_data, "
           "security, flags, meaningful, maxqueue) values ",
           capacities,
           [](int i)
           {
               // The remainders vary the values between rows. Row i = 600 gets id 601, precedence
               // 5, domain_maxmessages 0 and ip_maxconnections 5; the last ranges from -1 to 7.
               return std::to_string(i + 1) + ", " + literal("capacity " + std::to_string(i)) + ", " +
                      std::to_string(i % 17) + ", " + std::to_string(i % 600) + ", " + std::to_string(i % 9 - 1) +
                      ", 120, 'always', 3, 7, 100";
           });
    insert(db, "insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values ", rules,
           [](int i)
           {
               // A rule starts with pool -1 and an empty localip and domain; the switch fills in
               // only the fields its kind uses.
               std::string pool = "-1", localip, domain;
               // Spreads i over the last three octets, so different rules get different addresses:
               // 49997 becomes 10.0.195.77.
               std::string ip = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                                std::to_string(i % 256);
               // Five kinds of rule, 10000 of each: domain, pool with domain, address, address
               // with domain, and pool alone. Because i is part of the key, no two rules share the
               // same one.
               switch (i % 5)
               {
               case 0:
                   domain = "domain" + std::to_string(i) + ".example";
                   break;
               case 1:
                   // Only values of i that leave 1 when divided by 5 come here, so i % 50 yields
                   // ten pools: 1, 6, 11 and so on up to 46.
                   pool = std::to_string(i % 50);
                   domain = "pool" + std::to_string(i) + ".example";
                   break;
               case 2:
                   localip = ip;
                   break;
               case 3:
                   localip = ip;
                   domain = "pair" + std::to_string(i) + ".example";
                   break;
               default:
                   pool = std::to_string(i);
                   break;
               }
               // The capacity id wraps within 1 to 10000, so it refers to an inserted row: i =
               // 9999 gives 10000 and i = 10000 gives 1 again. Each capacity ends up with five
               // rules, all of one kind, as 10000 is a multiple of 5.
               return std::to_string(i + 1) + ", " + pool + ", " + literal(localip) + ", " + literal(domain) + ", " +
                      std::to_string(i % capacities + 1);
           });
    run(db, "commit");
}

// The connection is opened once, outside the timing, while the settings are built anew in each
// iteration. The size check keeps an incomplete load from passing as a fast one.
void Load(benchmark::State &state, const std::string &engine)
{
    Connection db{Norvander::Sql::Dsn(address(engine))};
    for (auto _ : state)
    {
        Capacity::Settings settings(&db);
        benchmark::DoNotOptimize(settings.hash.value());
        if (settings.capacities.size() != capacities) state.SkipWithError("capacities missing");
    }
    state.SetItemsProcessed(state.iterations() * (capacities + rules));
}

/// The group's queries, every cell of every row read as text and nothing built.
void Queries(benchmark::State &state, const std::string &engine)
{
    Connection db{Norvander::Sql::Dsn(address(engine))};
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const char *query : {Database::q_select_flood_responses, Database::q_select_capacity_schedules,
                                  Database::q_select_capacity_schedules_states, Database::q_select_capacities,
                                  Database::q_select_capacity_all_rules})
            for (const auto &row : Rows(&db, query))
                for (size_t column = 0; column < row.size(); ++column)
                    bytes += row[column].size();
        benchmark::DoNotOptimize(bytes);
    }
    // The same item count as in Load, so the two rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * (capacities + rules));
}

void Match(benchmark::State &state)
{
    Connection db{Norvander::Sql::Dsn(sqliteAddress)};
    // The library may call this function several times while it settles on an iteration count, and
    // each call inserts ids 1 to 100 again.
    run(db, "delete from flood_responses");
    auto list = patterns();
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Bound parameters carry the patterns as they are, with no quoting of backslashes or other
        // characters.
        Norvander::Sql::Statement statement(&db, "insert into flood_responses (id, type, pattern) values (?, ?, ?)");
        statement << static_cast<int>(i + 1) << list[i].type << list[i].text;
        if (!statement.execute()) state.SkipWithError("cannot insert");
    }
    // Built after the inserts, because the responses are read from the database here; the check
    // below confirms that all 100 arrived.
    Capacity::Settings settings(&db);
    if (settings.reduced.responses.size() != responses) state.SkipWithError("responses missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.reduced.match(reply));
}

/// The floor: the same 100 patterns, precompiled where they compile, called in order.
void Direct(benchmark::State &state)
{
    struct Compiled
    {
        int type;
        std::string text;
        boost::regex regex;
    };
    std::vector<Compiled> list;
    for (const auto &pattern : patterns())
    {
        // Turns the type name into a number ahead of the timed loop, which then compares integers
        // instead of strings.
        int type = std::strcmp(pattern.type, "regex") == 0 ? 1 : std::strcmp(pattern.type, "fnmatch") == 0 ? 2 : 3;
        // Only a regex entry compiles its text; the others carry an empty expression that is never
        // used.
        list.push_back(
            {type, pattern.text,
             type == 1 ? boost::regex(pattern.text, boost::regex::perl | boost::regex::icase) : boost::regex()});
    }
    for (auto _ : state)
    {
        const Compiled *hit = nullptr;
        for (const auto &entry : list)
        {
            // All three tests ignore case. regex_match and fnmatch must cover the whole reply,
            // hence the wildcards at the end of those patterns, while strcasestr finds its text
            // anywhere.
            bool matched = entry.type == 1   ? boost::regex_match(reply, entry.regex)
                           : entry.type == 2 ? fnmatch(entry.text.c_str(), reply, FNM_CASEFOLD) == 0
                                             : strcasestr(reply, entry.text.c_str()) != nullptr;
            if (matched)
            {
                hit = &entry;
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return SqlTest::runBenchmarks(
        argc, argv,
        []
        {
            // Must come first, since prepare() reads the address through address().
            sqliteAddress = "sqlite://" + SqlTest::scratch() + "/capacity.sqlite";
            for (const std::string engine : {"sqlite", "postgresql"})
            {
                // Fills the database before the benchmarks registered below run. Match depends on
                // this as well: it opens the SQLite file prepared here and adds only its own
                // responses.
                prepare(engine);
                // wall time: the server's share of the work is not this process's CPU time
                benchmark::RegisterBenchmark(("Load/" + engine + "/settings").c_str(), Load, engine)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Load/" + engine + "/queries").c_str(), Queries, engine)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark("Match/100/reduced", Match);
            benchmark::RegisterBenchmark("Match/100/direct", Direct);
        });
}
