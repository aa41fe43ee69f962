// The root installing a snapshot in which no record changed, over 100000 recipient domains (their addresses from
// the settings' DNS overrides, 100 domains to a group): the activations, the walk that clears the domains' settings
// marks and the response rules of every group; next to a plain walk over the same domains.
#include "capacity/settings.h"
#include "config/helpers.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "local/dns.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/names.h"
#include "local/pauses.h"
#include "local/pools.h"
#include "local/suppressions.h"
#include "rabbitmq/hub.h"
#include "responses/settings.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/clock.h"
#include "status/domain.h"
#include "status/domaingroups.h"
#include "status/domains.h"
#include "status/root.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{

constexpr size_t domains = 100000;
constexpr long now = 1704164645;

class Bench
{
public:
    Bench()
    {
        // nothing answers at this name server: every domain here has its addresses from the overrides
        config = build({"--server-id=7", "--dns-nameserver=127.0.98.1"});
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        exec("begin");
        for (size_t i = 0; i < domains; ++i)
            exec("insert into dns (id, hostname, ip) values (" + std::to_string(i + 1) + ", 'd" + std::to_string(i) +
                 ".installbench.test', '10.0." + std::to_string(i / 100 / 250) + "." + std::to_string(i / 100 % 250) +
                 "')");
        // the records that activate themselves at every install, each naming a domain
        exec("insert into capacity (id, name) values (1, 'c')");
        exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (1, -1, '', "
             "'d1.installbench.test', 1)");
        exec("insert into paused (id, server, localip, target, tag, expire) values (1, 7, '', 'd2.installbench.test', "
             "'t', 0)");
        exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
             "occurrences, enabled) values (1, 7, -1, '', 'd3.installbench.test', '', 550, '5.7.1', 'x', 0, 1)");
        exec("insert into rewrite_triggers (id, precedence, domain) values (1, 1, 'd4.installbench.test')");
        exec("insert into response_patterns (id, domain, pattern, type) values (1, 'd5.installbench.test', 'x', "
             "'exact')");
        exec("commit");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *config, snapshot(), nullptr, nullptr);
        for (size_t i = 0; i < domains; ++i)
            root->domains().get(Norvander::Dns::Hostname(("d" + std::to_string(i) + ".installbench.test").c_str()),
                                false);
    }

    ~Bench()
    {
        root.reset();
        hub.reset();
    }

    void exec(const std::string &text)
    {
        if (!Norvander::Sql::Statement(db.get(), text).execute()) throw std::runtime_error(text);
    }

    /// Every record read again from the rows, as a reload does.
    std::shared_ptr<Database::Snapshot> snapshot() const
    {
        Database::Records records;
        records.pauses.store(std::make_shared<const Local::Pauses>(*db, config->identifier(), now));
        records.errors.store(std::make_shared<const Local::Errors>(*db, config->identifier()));
        records.suppressions.store(std::make_shared<const Local::Suppressions>(db.get()));
        records.pools.store(std::make_shared<const Local::Pools>(*db));
        records.externalmtas.store(std::make_shared<const Local::ExternalMtas>(db.get(), config->identifier()));
        records.names.store(std::make_shared<const Local::Names>(db.get()));
        records.capacities.store(std::make_shared<const Capacity::Settings>(db.get()));
        records.responses.store(std::make_shared<const Responses::Settings>(db.get()));
        records.rewrites.store(std::make_shared<const Rewrites::Settings>(db.get(), Local::Pools(*db)));
        records.iprangegroups.store(std::make_shared<const Local::IpRangeGroups>(*db));
        records.mxpatterngroups.store(std::make_shared<const Local::MxPatternGroups>(*db));
        records.dns.store(std::make_shared<const Local::DNS>(db.get()));
        return std::make_shared<Database::Snapshot>(records);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    Tests::Clock loop{double(now)};
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

/// A reload that found every group as it was: the snapshot is read once outside the timing, as the loader does.
void InstallUnchanged(benchmark::State &state)
{
    auto &b = bench();
    auto snapshot = b.snapshot();
    for (auto _ : state)
        b.root->install(snapshot);
    state.counters["domains"] = double(b.root->domains().size());
    state.counters["groups"] = double(b.root->domaingroups().size());
}
BENCHMARK(InstallUnchanged)->Unit(benchmark::kMillisecond);

/// The reference: one walk over the same domains that touches each.
void PlainWalk(benchmark::State &state)
{
    auto &b = bench();
    for (auto _ : state)
    {
        size_t named = 0;
        b.root->domains()([&named](Status::Domain &domain) { named += domain.named(); });
        benchmark::DoNotOptimize(named);
    }
}
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
