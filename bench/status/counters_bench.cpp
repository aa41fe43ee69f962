// The per-second counters of one sending MTA with 200 pairs with domain groups of five remote IPs each (1,000 pairs
// with remote IPs, every ring counted for five tags): the untagged "counters" event and the five tagged ones of one
// second, beside their snapshots alone and a hand-written floor that sums the same rings into plain records without
// building any event.
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "rabbitmq/hub.h"
#include "status/base/message.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/counters/totals.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domains.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/pools/pool.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr double now = double(Tests::Settings::now);
constexpr int groups = 200, remotes = 5, tags = 5;

class Quiet : public Smtp::Handler
{
public:
    void onOutOfConnections(Smtp::Connections *, bool, bool) override {}
    void onConnectionsAvailable(Smtp::Connections *, bool, bool) override {}
};

/// Takes an event and lets it go, as a monitor's queue would keep a reference.
class Sink : public Status::Watcher
{
public:
    void notify(const Events::Message &message) const override { benchmark::DoNotOptimize(message.json().c_str()); }
};

std::string tagText(int i)
{
    return "t" + std::to_string(i);
}

/// The MTA, its 200 groups (each a domain with five remote IPs by a DNS override) and their pairs, every ring of
/// the second counted with one of the five tags.
class Tree
{
public:
    Tree()
    {
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < remotes; ++r)
                settings.exec("insert into dns (hostname, ip) values ('" + name(g) + "', '198.18." + std::to_string(g) +
                              "." + std::to_string(r + 1) + "')");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings.config);
        connections = std::make_unique<Smtp::Connections>(&loop, settings.config->smtp(), &quiet);
        root = std::make_unique<Status::Root>(&loop, hub.get(), connections.get(), *settings.config,
                                              settings.snapshot(), nullptr, nullptr);
        Tests::unmachined(*root, loop);
        const Norvander::Dns::IpAddress local("192.0.2.10", false);
        mta = std::make_unique<Status::Mta>(
            root.get(), local, std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Error(4)), nullptr);
        for (int g = 0; g < groups; ++g)
        {
            Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname(name(g).c_str()), false);
            Status::MtaDomainGroup *pair = mta->domaingroup(domain.group(), true);
            pair->forcedErrors().increment(Status::Tags(tagged(g)), 1);
        }
        int n = 0;
        for (auto &[ip, mtaip] : mta->ips().map())
        {
            Status::Tags tags(tagged(n++));
            for (auto *ring : {&mtaip.attempts(), &mtaip.connects(), &mtaip.reuses(), &mtaip.deliveries(),
                               &mtaip.errors(), &mtaip.greylisted(), &mtaip.strange(), &mtaip.untriedErrors(),
                               &mtaip.untriedGreylisted(), &mtaip.bytes()})
                ring->increment(tags, 3);
        }
        mta->counter().increment(Status::Tags(tagged(0)), 2);
    }

    ~Tree()
    {
        mta->domaingroups().map().clear();
        mta->pool()->domaingroups().map().clear();
        mta.reset();
        root.reset();
    }

    static std::string name(int g) { return "d" + std::to_string(g) + ".counters.test"; }
    static Norvander::JSON::Value tagged(int i)
    {
        Norvander::JSON::Value list(fjson_type_array);
        list.append(Norvander::JSON::Value(tagText(i % tags).c_str()));
        return list;
    }

    Tests::Clock loop{now};
    Tests::Settings settings;
    RabbitMQTest::Application application;
    Quiet quiet;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Smtp::Connections> connections;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::Mta> mta;
};

/// One second of an MTA's monitors: the untagged event and one per tag.
void Reports(benchmark::State &state)
{
    Tree tree;
    if (tree.mta->ips().map().size() != size_t(groups * remotes))
    {
        state.SkipWithError("the tree did not build");
        return;
    }
    std::vector<Status::Tag> list;
    for (int i = 0; i < tags; ++i)
        list.emplace_back(Norvander::JSON::Value(tagText(i).c_str()));
    long second = static_cast<long>(now);
    Sink sink;
    for (auto _ : state)
    {
        tree.mta->onOutdated(&sink, second, false);
        for (const Status::Tag &tag : list)
            tree.mta->onOutdated(&sink, tag, second, false);
    }
    state.counters["pairs"] = double(tree.mta->ips().map().size());
}

/// The snapshots of the same second without their events, to tell the summing from the building of the JSON.
void Snapshots(benchmark::State &state)
{
    Tree tree;
    std::vector<Status::Tag> list;
    for (int i = 0; i < tags; ++i)
        list.emplace_back(Norvander::JSON::Value(tagText(i).c_str()));
    long second = static_cast<long>(now);
    for (auto _ : state)
    {
        Status::MtaCounters all(tree.mta.get(), second, false);
        benchmark::DoNotOptimize(all.totals());
        for (const Status::Tag &tag : list)
        {
            Status::MtaCounters one(tree.mta.get(), second, false, tag);
            benchmark::DoNotOptimize(one.totals());
        }
    }
}

/// The floor: the same rings read for the second and summed into plain records, per tag and per group name, with
/// the five tags read one by one again; no snapshot and no event.
void Floor(benchmark::State &state)
{
    Tree tree;
    std::vector<Status::Tag> list;
    for (int i = 0; i < tags; ++i)
        list.emplace_back(Norvander::JSON::Value(tagText(i).c_str()));
    // all messages, then each tag
    std::vector<const Status::Tag *> reads{nullptr};
    for (const Status::Tag &tag : list)
        reads.push_back(&tag);
    long second = static_cast<long>(now);
    for (auto _ : state)
    {
        for (const Status::Tag *only : reads)
        {
            Status::Totals total;
            std::unordered_map<Status::Tag, Status::Totals> split;
            std::unordered_map<const Status::MtaIp *, Status::Totals> blocks;
            std::map<std::string, Status::Totals> names;
            auto read = [&](const Status::TaggedCounter<60> &ring, uint64_t Status::Totals::*member)
            {
                if (only != nullptr) return uint64_t(ring(*only, second));
                return uint64_t(
                    ring(second, [&](const Status::Tag &tag, unsigned long n) { split[tag].*member += n; }));
            };
            total.norecipients += read(tree.mta->counter(), &Status::Totals::norecipients);
            for (const auto &[ip, mtaip] : tree.mta->ips().map())
            {
                Status::Totals &block = blocks[&mtaip];
                block.attempts += read(mtaip.attempts(), &Status::Totals::attempts);
                block.connects += read(mtaip.connects(), &Status::Totals::connects);
                block.reuses += read(mtaip.reuses(), &Status::Totals::reuses);
                block.deliveries += read(mtaip.deliveries(), &Status::Totals::deliveries);
                block.errors += read(mtaip.errors(), &Status::Totals::errors);
                block.greylisted += read(mtaip.greylisted(), &Status::Totals::greylisted);
                block.strange += read(mtaip.strange(), &Status::Totals::strange);
                block.untriedErrors += read(mtaip.untriedErrors(), &Status::Totals::untriedErrors);
                block.untriedGreylisted += read(mtaip.untriedGreylisted(), &Status::Totals::untriedGreylisted);
                block.bytes += read(mtaip.bytes(), &Status::Totals::bytes);
                total += block;
            }
            for (const auto &[group, pair] : tree.mta->domaingroups().map())
            {
                const char *text = group->name().utf8();
                Status::Totals &entry = names[text != nullptr ? text : ""];
                entry.forcedErrors += read(pair.forcedErrors(), &Status::Totals::forcedErrors);
                entry.forcedGreylisted += read(pair.forcedGreylisted(), &Status::Totals::forcedGreylisted);
                total.forcedErrors += entry.forcedErrors;
                for (const auto &[priority, mtaip] : pair.ips())
                    entry += blocks[mtaip];
            }
            benchmark::DoNotOptimize(total);
            benchmark::DoNotOptimize(names);
            benchmark::DoNotOptimize(split);
        }
    }
}

} // namespace

BENCHMARK(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(Snapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
