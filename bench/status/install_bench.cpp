// The root installing a snapshot in which no record changed, over 100000 recipient domains (their addresses from
// the settings' DNS overrides, 100 domains to a group): the activations, the walk that clears the domains' settings
// marks and the response rules of every group; next to a plain walk over the same domains.
#include "dns/hostname.h"
#include "rabbitmq/hub.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr size_t domains = 100000;

class Bench
{
public:
    Bench()
    {
        settings.exec("begin");
        for (size_t i = 0; i < domains; ++i)
            settings.exec("insert into dns (id, hostname, ip) values (" + std::to_string(i + 1) + ", '" + name(i) +
                          "', '10.0." + std::to_string(i / 100 / 250) + "." + std::to_string(i / 100 % 250) + "')");
        // the records that activate themselves at every install, each naming a domain
        settings.exec("insert into capacity (id, name) values (1, 'c')");
        settings.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (1, -1, '', '" +
                      name(1) + "', 1)");
        settings.pause(1, 7, "t", "", name(2));
        settings.error(1, 7, "", "x", name(3));
        settings.exec("insert into rewrite_triggers (id, precedence, domain) values (1, 1, '" + name(4) + "')");
        settings.exec("insert into response_patterns (id, domain, pattern, type) values (1, '" + name(5) +
                      "', 'x', 'exact')");
        settings.exec("commit");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings.config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings.config, settings.snapshot(), nullptr,
                                              nullptr);
        for (size_t i = 0; i < domains; ++i)
            root->domains().get(Norvander::Dns::Hostname(name(i).c_str()), false);
    }

    ~Bench()
    {
        root.reset();
        hub.reset();
    }

    static std::string name(size_t i) { return "d" + std::to_string(i) + ".installbench.test"; }

    Tests::Settings settings;
    Tests::Clock loop{double(Tests::Settings::now)};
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
    auto snapshot = b.settings.snapshot();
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
