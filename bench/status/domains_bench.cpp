// The destination domains: one uncached resolution of 2000 domains (their MX, then A and AAAA of both mail hosts)
// against a local unbound, next to dnsperf sending the same 10000 queries to it; and a message entering a domain
// that is known already (`Domains::get` and `Domain::add`), next to a lookup in a std::map of the same names.
#include "capacity/settings.h"
#include "common/nameserver.h"
#include "config/helpers.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "email/message.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/pauses.h"
#include "local/pools.h"
#include "local/suppressions.h"
#include "rabbitmq/hub.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/clock.h"
#include "status/counters/counteddns.h"
#include "status/domains/domain.h"
#include "status/domains/domains.h"
#include "status/outcomes.h"
#include "status/root/root.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr const char *server = "127.0.52.1";
constexpr size_t domains = 2000;
constexpr long now = 1704164645;
std::string serverDirectory;

std::string name(size_t i)
{
    return "d" + std::to_string(i) + ".dombench.test";
}

/// A root over a private settings file whose global capacity rule sets no waiting-list limit (the groups the
/// domains would hand their messages to are not built here, so every message waits).
class Bench
{
public:
    Bench()
    {
        config =
            build({"--server-id=7", std::string("--dns-nameserver=") + server, "--dns-timeout=2", "--dns-attempts=2"});
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        exec("insert into capacity (id, name, maxqueue) values (1, 'unlimited', 0)");
        exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (1, -1, '', '', 1)");
        Database::Records records;
        records.pauses.store(std::make_shared<const Local::Pauses>(*db, config->identifier(), now));
        records.errors.store(std::make_shared<const Local::Errors>(*db, config->identifier()));
        records.suppressions.store(std::make_shared<const Local::Suppressions>(db.get()));
        records.pools.store(std::make_shared<const Local::Pools>(*db));
        records.externalmtas.store(std::make_shared<const Local::ExternalMtas>(db.get(), config->identifier()));
        records.capacities.store(std::make_shared<const Capacity::Settings>(db.get()));
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *config,
                                              std::make_shared<Database::Snapshot>(records), nullptr, nullptr);
    }

    ~Bench()
    {
        settle();
        root.reset();
        hub.reset();
    }

    void exec(const std::string &text)
    {
        if (!Norvander::Sql::Statement(db.get(), text).execute()) throw std::runtime_error(text);
    }

    /// Runs the loop until no lookup is in flight.
    void settle()
    {
        while (root->dns()->active() > 0)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    std::shared_ptr<Email::Message> message(const std::string &recipient)
    {
        std::string record = "{\"recipient\": \"" + recipient + "\"}";
        return std::make_shared<Email::Message>(&outcomes, config->rabbit(), config->email(), double(now),
                                                Norvander::JSON::parse(record.c_str()), 1, 0);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    Tests::Clock loop{double(now)};
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Tests::Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
};

/// Every domain asked for at once, as a burst of new destinations does; a new root each time, so nothing is known.
void DomainResolutions(benchmark::State &state)
{
    std::vector<Norvander::Dns::Hostname> names;
    for (size_t i = 0; i < domains; ++i)
        names.emplace_back(name(i).c_str());
    for (auto _ : state)
    {
        Bench bench;
        double start = ev_time();
        for (const auto &hostname : names)
            bench.root->domains().get(hostname, false);
        bench.settle();
        double seconds = ev_time() - start;
        size_t resolved = 0;
        bench.root->domains()(
            [&resolved](const Status::Domain &domain)
            {
                if (domain.ips().size() == 4) ++resolved;
            });
        state.SetIterationTime(seconds);
        state.counters["resolutions_per_s"] = double(domains) / seconds;
        // an address lookup asks for A and AAAA: five queries on the wire per domain, as in dnsperf's list
        state.counters["queries_per_s"] = double(5 * resolved) / seconds;
        state.counters["counted_lookups"] = double(bench.root->dns()->completed().read(now));
        state.counters["failed"] = double(domains - resolved);
    }
}
BENCHMARK(DomainResolutions)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The reference: dnsperf sending the same queries to the same server; a resolution is five of its queries.
void Dnsperf(benchmark::State &state)
{
    for (auto _ : state)
    {
        BenchCommon::Dnsperf run;
        if (!BenchCommon::dnsperf("-s " + std::string(server) + " -d " + serverDirectory + "/queries.txt -n 1 -q " +
                                      std::to_string(state.range(0)),
                                  run))
            return state.SkipWithError("dnsperf failed (is it installed?)");
        state.SetIterationTime(run.elapsed);
        state.counters["resolutions_per_s"] = run.qps / 5;
        state.counters["queries_per_s"] = run.qps;
        state.counters["lost"] = run.lost;
    }
}
// dnsperf's default of outstanding queries (with 500 or more in flight the server drops queries)
BENCHMARK(Dnsperf)->Arg(100)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr size_t cached = 1000;
// the waiting lists are emptied this often, outside the timing, so memory stays flat
constexpr size_t batch = 1 << 14;

/// A message for a known domain: the root's step of finding its destination and handing it over.
void DomainsGetAdd(benchmark::State &state)
{
    Bench bench;
    std::vector<Norvander::Dns::Hostname> names;
    for (size_t i = 0; i < cached; ++i)
        names.emplace_back(name(i).c_str());
    for (const auto &hostname : names)
        bench.root->domains().get(hostname, false);
    bench.settle();
    auto message = bench.message("a@d1.dombench.test");
    size_t i = 0;
    for (auto _ : state)
    {
        bench.root->domains().get(names[i % cached], false).add(message, Status::Intake::Route);
        if (++i % batch == 0)
        {
            state.PauseTiming();
            bench.root->domains().release(false);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DomainsGetAdd);

/// The floor: the same names in a std::map, each found and given a reference to the message.
void MapFindPush(benchmark::State &state)
{
    Bench bench;
    std::map<std::string, std::vector<std::shared_ptr<Email::Message>>> map;
    std::vector<std::string> names;
    for (size_t i = 0; i < cached; ++i)
    {
        names.push_back(name(i));
        map[names.back()];
    }
    auto message = bench.message("a@d1.dombench.test");
    size_t i = 0;
    for (auto _ : state)
    {
        map.find(names[i % cached])->second.push_back(message);
        if (++i % batch == 0)
        {
            state.PauseTiming();
            for (auto &entry : map)
                entry.second.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapFindPush);

} // namespace

int main(int argc, char **argv)
{
    return BenchCommon::withNameServer(std::string(KESTROM_BENCH_DIR) + "/domain-server", "kestrom-domains-bench",
                                       serverDirectory, argc, argv);
}
