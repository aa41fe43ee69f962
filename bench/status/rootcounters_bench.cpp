// One per-second report of the root over a large tree: 100k recipient domains on override addresses in 1000 domain
// groups, 200 sending MTAs each paired with five of the groups and their remote IPs, a few rings counting; beside a
// plain walk that adds the same number of 24-counter records into a name table.
#include "capacity/settings.h"
#include "config/helpers.h"
#include "config/localips.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "local/dns.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/names.h"
#include "local/pauses.h"
#include "local/pools.h"
#include "local/suppressions.h"
#include "rabbitmq/hub.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/counters/counteddns.h"
#include "status/counters/totals.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"
#include "status/root/rootcounters.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// With 100000 domains over 1000 groups, every group address is shared by 100 domains.
constexpr size_t domains = 100000;
constexpr size_t groups = 1000;
constexpr size_t mtas = 200;
constexpr long now = 1704164645;

std::string address(size_t i)
{
    // The numbers are decimal but are read as hex groups, which keeps them distinct: i = 999 gives
    // "2001:db8::3:232". The + 1 makes the last group start at 1 rather than 0.
    return "2001:db8::" + std::to_string(i / 256) + ":" + std::to_string(i % 256 + 1);
}

std::string sender(size_t i)
{
    // A separate prefix keeps the sending addresses apart from the remote ones above.
    return "2001:db8:7::" + std::to_string(i + 1);
}

class Bench
{
public:
    Bench()
    {
        // nothing is looked up: the domains have override addresses and the MTAs configured names
        config = build({"--server-id=7", "--dns-nameserver=127.0.99.1", "--dns-timeout=0.1", "--dns-attempts=1"});
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        // One transaction around the 100200 inserts spares a commit per row.
        exec("begin");
        // The modulo makes domains share addresses: d0, d1000 and d2000 all get address(0). The
        // ids start at 1.
        for (size_t i = 0; i < domains; ++i)
            exec("insert into dns (id, hostname, ip) values (" + std::to_string(i + 1) + ", 'd" + std::to_string(i) +
                 ".bench.test', '" + address(i % groups) + "')");
        for (size_t i = 0; i < mtas; ++i)
            exec("insert into mtanames (ip, name) values ('" + sender(i) + "', 'mta" + std::to_string(i) + ".test')");
        exec("commit");
        // The records are built from the database, so this has to come after the rows are
        // committed; the root then gets them as one snapshot.
        Database::Records records;
        records.pauses.store(std::make_shared<const Local::Pauses>(*db, config->identifier(), now));
        records.errors.store(std::make_shared<const Local::Errors>(*db, config->identifier()));
        records.suppressions.store(std::make_shared<const Local::Suppressions>(db.get()));
        records.pools.store(std::make_shared<const Local::Pools>(*db));
        records.externalmtas.store(std::make_shared<const Local::ExternalMtas>(db.get(), config->identifier()));
        records.capacities.store(std::make_shared<const Capacity::Settings>(db.get()));
        records.names.store(std::make_shared<const Local::Names>(db.get()));
        records.dns.store(std::make_shared<const Local::DNS>(db.get()));
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *config,
                                              std::make_shared<Database::Snapshot>(records), nullptr, nullptr);
        LocalIps ips(LocalIps(), true);
        // Empties the set whatever the constructor put there, so that only the 200 configured
        // senders are handed to refresh().
        ips.clear();
        for (size_t i = 0; i < mtas; ++i)
            ips.insert(Norvander::Dns::IpAddress(sender(i).c_str()));
        root->mtas().refresh(ips);
        settle();

        Status::Tags tagged(Norvander::JSON::parse(R"(["a"])"));
        // The returned domain is dropped: the call is made for what it leaves in the tree, which
        // the walk over the groups further down relies on.
        for (size_t i = 0; i < domains; ++i)
            root->domains().get(Norvander::Dns::Hostname(("d" + std::to_string(i) + ".bench.test").c_str()), false);
        std::vector<Status::Mta *> senders;
        // The const walk hands out const references, while pairing an MTA with a group needs a
        // mutable one, hence the cast.
        std::as_const(root->mtas())([&](const Status::Mta &mta)
                                    { senders.push_back(const_cast<Status::Mta *>(&mta)); });
        // The pairing below indexes senders modulo mtas, so a shorter list would be read past its
        // end.
        if (senders.size() != mtas) throw std::runtime_error("the MTAs were not made");
        size_t index = 0;
        std::as_const(root->domaingroups())(
            [&](const Status::DomainGroup &constant)
            {
                auto &group = const_cast<Status::DomainGroup &>(constant);
                for (size_t k = 0; k < 5; ++k)
                {
                    // Each group takes five consecutive senders: group 0 gets 0 to 4, group 39
                    // gets 195 to 199, and group 40 starts again at 0.
                    Status::Mta *mta = senders[(index * 5 + k) % mtas];
                    Status::MtaDomainGroup *pair = mta->domaingroup(&group, true);
                    // Forced errors, deliveries and expired messages are each counted under the
                    // one tag, so the report finds figures at the pair, at its remote IPs and at
                    // the group.
                    pair->forcedErrors().increment(tagged, 1);
                    for (const auto &[weight, mtaip] : pair->ips())
                        mtaip->deliveries().increment(tagged, 3);
                }
                group.expired().increment(tagged, 1);
                ++index;
            });
        grouped = index;
    }

    ~Bench()
    {
        // settle() reads the root, so it runs before the reset; the root goes before the hub
        // because it was given a plain pointer to it.
        settle();
        root.reset();
        hub.reset();
    }

    void exec(const std::string &text)
    {
        // A failed statement throws with its SQL as the message, which ends the setup instead of
        // measuring a partial tree.
        if (!Norvander::Sql::Statement(db.get(), text).execute()) throw std::runtime_error(text);
    }

    void settle()
    {
        // The ten seconds are real time from libev, not the fixed time the loop is constructed
        // with. The deadline is checked between loop runs, and reaching it raises no error here;
        // the constructor checks the number of MTAs afterwards.
        double deadline = ev_time() + 10;
        while ((root->dns()->active() > 0 || root->mtas().pending() > 0) && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    // Declared before the hub and the root, which hold its address, so it is destroyed after them.
    Tests::Clock loop{double(now)};
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
    size_t grouped = 0;
};

Bench &bench()
{
    // Built on the first call and kept until exit, since the library may run a benchmark function
    // several times and the setup is far costlier than a report.
    static Bench made;
    return made;
}

void RootReport(benchmark::State &state)
{
    Bench &tree = bench();
    for (auto _ : state)
    {
        Status::RootCounters counters(tree.root.get(), now, false);
        benchmark::DoNotOptimize(counters.totals().deliveries);
    }
    // One more report outside the timed loop supplies the figures shown beside the result.
    Status::RootCounters counters(tree.root.get(), now, false);
    state.counters["domains"] = double(tree.root->domains().size());
    state.counters["groups"] = double(tree.grouped);
    state.counters["mtas"] = double(tree.root->mtas().size());
    state.counters["deliveries"] = double(counters.totals().deliveries);
}

/// The same amount of records, read from plain vectors and added into a name table and per-MTA totals.
void PlainWalk(benchmark::State &state)
{
    struct Node
    {
        std::string name;
        Status::Totals totals;
    };
    std::vector<Node> names;
    // These 100000 nodes keep zero totals, so the timed loop visits them but adds nothing for
    // them.
    for (size_t i = 0; i < domains; ++i)
        names.push_back({"d" + std::to_string(i) + ".bench.test", {}});
    for (size_t i = 0; i < groups; ++i)
    {
        Node group{address(i), {}};
        group.totals.expired = 1;
        // Five senders with 3 deliveries each, as the tree counts for a group whose pairs have one
        // remote IP.
        group.totals.deliveries = 15;
        names.push_back(group);
    }
    std::vector<Status::Totals> senders(mtas * 5);
    for (auto &each : senders)
        each.deliveries = 3;
    for (auto _ : state)
    {
        // The table is made anew in each iteration, so filling and freeing its 1000 group entries
        // is part of the time. The deliveries add up to 1000 x 3 from the senders and 1000 x 15
        // from the groups, 18000 in all.
        std::unordered_map<std::string, Status::Totals> table;
        Status::Totals own;
        for (const Status::Totals &each : senders)
            own += each;
        for (const Node &node : names)
        {
            // like the report: a domain with nothing waiting gets no entry
            if (!node.totals) continue;
            table[node.name] += node.totals;
            own += node.totals;
        }
        benchmark::DoNotOptimize(own.deliveries);
        benchmark::DoNotOptimize(table.size());
    }
}

} // namespace

BENCHMARK(RootReport)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
