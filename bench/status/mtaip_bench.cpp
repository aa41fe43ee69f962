// The throttle of one sending MTA towards one remote IP: `mayConnect`, `nextConnect` and `nextAttempt` of a pair
// with eight connections towards a hand-written domain-group pair, beside the same three decisions written over
// plain structs (the floor). The same again with the MTA's real pair with the domain group as the limits' view and
// its own `mayConnect` added, beside the floor with the group's pass added. Allocations are counted per decision;
// there must be none.
#include "capacity/setting.h"
#include "common/allocations.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "status/clock.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/doubles/pipe.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/sender.h"
#include "status/pools/pool.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Every time in these benchmarks is an offset from this fixed second, and the loops' clocks start
// at it, so the decisions get the same input on every run.
constexpr double now = double(Tests::Settings::now);
using State = Status::Pipe::Status;

/// Limits on both levels, so that every branch of the three decisions is taken.
void limit(Capacity::Setting &setting)
{
    setting.domain.maxmessages = 600;
    setting.domain.maxconnects = 120;
    // 1 << 30 is 1073741824, the number the SQL of `Paired` and the limits of `Plain` repeat; the
    // three sets must change together or the results stop being comparable.
    setting.domain.maxbytes = 1 << 30;
    setting.ip.maxmessages = 300;
    setting.ip.maxconnects = 60;
    setting.ip.maxbytes = 1 << 30;
    setting.ip.maxconnections = 20;
    setting.ip.maxconnecting = 4;
}

// Stands in for the domain-group side with constant answers, so `Throttle` measures the pair's own
// work. The values match `groupConnect`, `groupAttempt` and `groupBytes` in `Plain`.
class Group : public Status::Sender
{
public:
    Group() { limit(setting); }
    const Capacity::Setting &capacity() const override { return setting; }
    double lastConnect() const override { return now - 0.25; }
    double lastAttempt() const override { return now - 0.05; }
    bool mayConnect() const override { return true; }
    uint64_t bytes() const override { return 4096; }

    Capacity::Setting setting;
};

// The connections object wants a handler; this one ignores both notifications, so nothing reacts
// to them during a measurement.
class Quiet : public Smtp::Handler
{
public:
    void onOutOfConnections(Smtp::Connections *, bool, bool) override {}
    void onConnectionsAvailable(Smtp::Connections *, bool, bool) override {}
};

// Entry i is the state of connection i in all three benchmarks: four delivering, two idle, one
// connecting and one created. The last two both count as connecting in `Plain`.
const State states[8] = {State::idle, State::delivering, State::delivering, State::connecting,
                         State::idle, State::delivering, State::created,    State::delivering};

// Argument 0 times the three decisions, argument 1 just the walks over the connections beneath
// them.
void Throttle(benchmark::State &state)
{
    Tests::Clock loop(now);
    Tests::Settings settings;
    RabbitMQTest::Application application;
    RabbitMQTest::Hub hub(&loop, &application, nullptr, *settings.config);
    Quiet quiet;
    Smtp::Connections connections(&loop, settings.config->smtp(), &quiet);
    Status::Root root(&loop, &hub, &connections, *settings.config, settings.snapshot(), nullptr, nullptr);
    const Norvander::Dns::IpAddress local("192.0.2.10", false), remote("198.51.100.25", false);
    Status::Mta mta(&root, local, std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Error(4)), nullptr);
    Status::Ip ip(&root, remote);
    {
        Status::MtaIp pair(&root, &mta, &ip);
        for (int i = 0; i < 8; ++i)
        {
            // Start times run in steps of 0.1 s from now - 1 to now - 0.3, so no connection lies
            // in the future and a check for one has to look at all eight.
            auto *pipe = new Status::Pipe(&root, mta.info(), &pair, now - 1 + 0.1 * i, Norvander::Dns::Hostname(),
                                          Email::Smarthost(Norvander::JSON::Value(), settings.config->email()), nullptr,
                                          Status::Tags());
            Doubles::facts(pipe).state = states[i];
            pair.pipes().add(pipe);
        }
        // 2048 bytes, like `bytes` in `Plain`, stay far below the byte limit, so volume does not
        // postpone the next attempt.
        pair.bytes().increment(Status::Tags(), 2048);
        Group group;
        // Read after the setup, so that the allocations for the pipes, the root and the hub stay
        // out of the count.
        size_t before = Bench::allocations.load();
        // The variant is chosen outside the loops, which keeps this test out of the timing.
        if (state.range(0) == 0)
            for (auto _ : state)
            {
                benchmark::DoNotOptimize(pair.mayConnect(group.setting));
                benchmark::DoNotOptimize(pair.nextConnect(group));
                benchmark::DoNotOptimize(pair.nextAttempt(group));
            }
        else
            // Only the walks over the connections that the three decisions make, to tell the cost of the
            // connections' accessors (here the double's) from the decisions' own.
            for (auto _ : state)
            {
                const Status::Pipes &pipes = pair.pipes();
                benchmark::DoNotOptimize(pipes.scheduled(now));
                benchmark::DoNotOptimize(pipes.connecting());
                benchmark::DoNotOptimize(pipes.lastScheduledConnect());
                benchmark::DoNotOptimize(pipes.lastScheduledAttempt());
                // Asked twice on purpose: the last attempt counts in the next connect as well as
                // in the next attempt, as `last(false)` does in `Plain`.
                benchmark::DoNotOptimize(pipes.lastScheduledAttempt());
            }
        // An iteration is one round of all the calls in the loop, and the quotient is per round.
        // The maximum with 1 rules out a division by zero.
        state.counters["allocations/decision"] =
            double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
        state.SetItemsProcessed(state.iterations());
        // The pipes were built with pointers to the root and the pair, so they go while both still
        // exist.
        Doubles::destroyPipes();
    }
}

/// The same connections towards a real pair of the MTA with a domain group, whose capacity comes from a rule of
/// the domain with the limits above; the group's own `mayConnect` is asked too.
void Paired(benchmark::State &state)
{
    Tests::Clock loop(now);
    Tests::Settings settings;
    // Has to be in the database before the snapshot for the root is taken below. Besides the
    // limits of `limit` it sets 10 connections and 1 connecting for the domain, as `Plain` does.
    settings.exec("insert into capacity (id, name, domain_maxmessages, domain_maxconnects, domain_maxbytes, "
                  "ip_maxmessages, ip_maxconnects, ip_maxbytes, ip_maxconnections, ip_maxconnecting, "
                  "domain_maxconnections, domain_maxconnecting) values (1, 'bench', 600, 120, 1073741824, 300, 60, "
                  "1073741824, 20, 4, 10, 1)");
    // The rule's domain must equal the host name given to the group further down, otherwise the
    // limits above would not be the ones measured.
    settings.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                  "(1, -1, '', 'bench.test', 1)");
    RabbitMQTest::Application application;
    RabbitMQTest::Hub hub(&loop, &application, nullptr, *settings.config);
    Quiet quiet;
    Smtp::Connections connections(&loop, settings.config->smtp(), &quiet);
    Status::Root root(&loop, &hub, &connections, *settings.config, settings.snapshot(), nullptr, nullptr);
    Tests::unmachined(root, loop);
    const Norvander::Dns::IpAddress local("192.0.2.10", false), remote("198.51.100.25", false);
    Status::Mta mta(&root, local, std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Error(4)), nullptr);
    Identifier::ExpirableDomain identity;
    // The group gets exactly one address, and before it is constructed; the dereferenced `begin()`
    // below depends on there being one.
    identity.ips.update(Norvander::Dns::Hostname("mx.bench.test"), remote, 10, 0, 3600, now);
    Status::DomainGroup group(&root, Norvander::Dns::Hostname("bench.test"), identity, nullptr);
    {
        Status::MtaDomainGroup &pair = *mta.domaingroup(&group, true);
        Status::MtaIp &mtaip = *pair.ips().begin()->second;
        for (int i = 0; i < 8; ++i)
        {
            auto *pipe = new Status::Pipe(&root, mta.info(), &mtaip, now - 1 + 0.1 * i, Norvander::Dns::Hostname(),
                                          Email::Smarthost(Norvander::JSON::Value(), settings.config->email()), nullptr,
                                          Status::Tags());
            Doubles::facts(pipe).state = states[i];
            mtaip.pipes().add(pipe);
        }
        mtaip.bytes().increment(Status::Tags(), 2048);
        size_t before = Bench::allocations.load();
        for (auto _ : state)
        {
            // The additional group pass; its counterpart is `groupMayConnect`, which `Floor` runs
            // with argument 1.
            benchmark::DoNotOptimize(pair.mayConnect());
            benchmark::DoNotOptimize(mtaip.mayConnect(pair.capacity()));
            benchmark::DoNotOptimize(mtaip.nextConnect(pair));
            benchmark::DoNotOptimize(mtaip.nextAttempt(pair));
        }
        state.counters["allocations/decision"] =
            double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
        state.SetItemsProcessed(state.iterations());
        mtaip.pipes().close([](const Status::Pipe *) { return true; });
        Doubles::destroyPipes();
        // `group` is declared after `mta` and so is destroyed first; the entries made for it are
        // dropped here while it is still alive. `pair` and `mtaip` must not be used from here on.
        mta.domaingroups().map().clear();
        mta.pool()->domaingroups().map().clear();
    }
}

/// The floor: the same decisions over plain numbers.
struct Plain
{
    struct Pipe
    {
        State state;
        double time;
    };
    struct Limits
    {
        int messages, connects, bytes, connections, connecting;
    };

    Pipe pipes[8];
    // The order is messages, connects, bytes, connections, connecting. A zero connection count or
    // connecting count means no limit.
    Limits domain{600, 120, 1 << 30, 10, 1}, ip{300, 60, 1 << 30, 20, 4};
    // An absolute time like the others; 300 lies so far before `now` that it never decides a
    // maximum here.
    double offlinetime = 300;
    double lastConnect = 0, lastAttempt = 0, groupConnect = now - 0.25, groupAttempt = now - 0.05;
    uint64_t bytes = 2048, groupBytes = 4096;
    uint64_t outgoing = 8, incoming = 0, total = 1000;

    static double spacing(int messages, int connects)
    {
        // Turns limits per minute into the seconds between two events and keeps the wider gap: 600
        // messages give 0.1 s and 120 connects 0.5 s, so 0.5. Zero sets no gap.
        double result = messages != 0 ? 60.0 / messages : 0.0;
        return connects != 0 ? std::max(result, 60.0 / connects) : result;
    }
    static bool connecting(const Pipe &pipe) { return pipe.state == State::created || pipe.state == State::connecting; }

    /// The group's limits over the same connections.
    bool groupMayConnect(double t) const
    {
        size_t open = 0, starting = 0;
        for (const Pipe &pipe : pipes)
        {
            // A connect planned for later already takes the next slot, so no other may start. A
            // time equal to `t` does not count as later.
            if (connecting(pipe) && pipe.time > t) return false;
            ++open;
            starting += connecting(pipe) ? 1 : 0;
        }
        if (domain.connections != 0 && open >= size_t(domain.connections)) return false;
        // Two connections are starting here and the limit is 1, so the answer is false, but only
        // after the whole walk.
        return domain.connecting == 0 || starting < size_t(domain.connecting);
    }

    bool mayConnect(double t) const
    {
        // The overall budget comes first and saves the walk when used up; here 8 of 1000 are
        // taken. After it, 8 of 20 open and 2 of 4 starting give true.
        if (outgoing + incoming >= total) return false;
        size_t open = 0, starting = 0;
        for (const Pipe &pipe : pipes)
        {
            if (connecting(pipe) && pipe.time > t) return false;
            ++open;
            starting += connecting(pipe) ? 1 : 0;
        }
        if (ip.connections != 0 && open >= size_t(ip.connections)) return false;
        return ip.connecting == 0 || starting < size_t(ip.connecting);
    }
    double last(bool connect) const
    {
        double latest = 0;
        for (const Pipe &pipe : pipes)
            if (connect ? connecting(pipe) : pipe.state == State::delivering) latest = std::max(latest, pipe.time);
        // The stored time covers the case that no connection matches. With these states the result
        // is now - 0.4 for connects and now - 0.3 for attempts.
        return std::max(latest, connect ? lastConnect : lastAttempt);
    }
    double nextConnect(double t) const
    {
        // The latest bound wins: the group's connects allow now + 0.25, the address's now - 0.4 +
        // 1 = now + 0.6, and the attempts at most now + 0.05, so now + 0.6 is returned. The direct
        // divisions rely on nonzero message limits.
        double result = std::max(t, offlinetime);
        result = std::max(result, groupConnect + spacing(domain.messages, domain.connects));
        result = std::max(result, last(true) + spacing(ip.messages, ip.connects));
        result = std::max(result, groupAttempt + 60.0 / domain.messages);
        return std::max(result, last(false) + 60.0 / ip.messages);
    }
    double nextAttempt(double t) const
    {
        double attempt =
            std::max({groupAttempt + 60.0 / domain.messages, last(false) + 60.0 / ip.messages, offlinetime});
        // A wait of more than a second is returned without looking at the bytes; otherwise
        // exceeded volume means asking again at `t` + 1.
        if (attempt > t + 1) return attempt;
        if (bytes > uint64_t(ip.bytes) || groupBytes > uint64_t(domain.bytes)) return t + 1;
        // Zero means that an attempt may start at once. Here the group's last attempt plus 0.1 s
        // gives now + 0.05, which is returned.
        return attempt > t ? attempt : 0;
    }
};

void Floor(benchmark::State &state)
{
    Plain plain;
    for (int i = 0; i < 8; ++i)
        plain.pipes[i] = {states[i], now - 1 + 0.1 * i};
    // Volatile, so each call reads the time anew and the compiler cannot work out the decisions in
    // advance.
    volatile double clock = now;
    Plain *escaped = &plain;
    // Letting the address escape makes `ClobberMemory` apply to `plain`; without it the compiler
    // could keep the fields in registers across iterations.
    benchmark::DoNotOptimize(escaped);
    size_t before = Bench::allocations.load();
    bool group = state.range(0) != 0;
    for (auto _ : state)
    {
        // Every iteration reads the structs anew, as the pair reads its connections and limits.
        benchmark::ClobberMemory();
        if (group) benchmark::DoNotOptimize(plain.groupMayConnect(clock));
        benchmark::DoNotOptimize(plain.mayConnect(clock));
        benchmark::DoNotOptimize(plain.nextConnect(clock));
        benchmark::DoNotOptimize(plain.nextAttempt(clock));
    }
    state.counters["allocations/decision"] =
        double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Throttle)->Arg(0)->Arg(1)->ArgName("walks-only");
// Argument 0 is the floor for `Throttle` with argument 0, argument 1 the floor for `Paired`.
BENCHMARK(Floor)->Arg(0)->Arg(1)->ArgName("group");
BENCHMARK(Paired);

} // namespace

BENCHMARK_MAIN();
