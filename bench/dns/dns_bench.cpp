// Benchmarks of the DNS layer: host-name values, address parsing, and A lookups
// against a local unbound, side by side with dnsperf on the same server.
#include "common/allocations.h"
#include "common/nameserver.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/iprange.h"
#include "dns/resolver/config.h"
#include "dns/resolver/constants.h"
#include "dns/resolver/context.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/libev.h"
#include "dns/resolver/message.h"
#include "dns/resolver/now.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;

// The name is built inside the loop, so each pass times construction and ascii() together. Handing
// the result to DoNotOptimize keeps the compiler from dropping the work.
void HostnamePlain(benchmark::State &state)
{
    for (auto _ : state)
    {
        Hostname name("mail.example.org");
        benchmark::DoNotOptimize(name.ascii());
    }
}
BENCHMARK(HostnamePlain);

// The same loop as HostnamePlain with a letter outside ASCII in the name; the two results side by
// side show what such a letter costs.
void HostnameInternational(benchmark::State &state)
{
    for (auto _ : state)
    {
        Hostname name("mx.bücher.example");
        benchmark::DoNotOptimize(name.ascii());
    }
}
BENCHMARK(HostnameInternational);

void HostnameCopy(benchmark::State &state)
{
    // Built once before the loop, so that the passes time copying and not parsing.
    Hostname source("mail.example.org");
    for (auto _ : state)
    {
        Hostname copy(source);
        benchmark::DoNotOptimize(copy.ascii());
    }
}
BENCHMARK(HostnameCopy);

void HostnameCompare(benchmark::State &state)
{
    std::vector<Hostname> names;
    for (int i = 0; i < 64; ++i)
        names.emplace_back(("Mail" + std::to_string(i) + ".Example.org").c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        // The partner is seven places on and wraps around, so a name is never compared with
        // itself: at i = 60 the pair is 60 and 3.
        benchmark::DoNotOptimize(names[i % 64] < names[(i + 7) % 64]);
        ++i;
    }
}
BENCHMARK(HostnameCompare);

void IpParse(benchmark::State &state)
{
    // Four notations in turn (IPv4, shortened IPv6, IPv4 mapped into IPv6, IPv4 again), so the
    // reported time is the mean over this mix.
    const char *texts[] = {"192.0.2.1", "2001:db8::25", "::ffff:198.51.100.7", "10.11.12.13"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Norvander::Dns::IpAddress(texts[i++ % 4]));
}
BENCHMARK(IpParse);

void IpRangeContains(benchmark::State &state)
{
    // A /33 ends one bit into the fifth byte, so comparing whole bytes can't settle the answer.
    // The address below has 7fff as its third group, whose top bit is 0, and so lies just inside
    // the range.
    Norvander::Dns::IpRange range("2001:db8::/33", 13);
    DNS::Ip address("2001:db8:7fff::1");
    for (auto _ : state)
        benchmark::DoNotOptimize(range.contains(address));
}
BENCHMARK(IpRangeContains);

// --- lookups ---------------------------------------------------------------

constexpr const char *server = "127.0.0.56";
// Twice the 100,000 different names that next() makes, so each name is asked two times.
constexpr size_t total = 200000;
constexpr size_t outstanding = 100; // as dnsperf's default -q
// Handed to withNameServer in main; Dnsperf takes its queries.txt from this directory.
std::string serverDirectory;

/// One slot of the lookups in flight: starts the next lookup when one ends.
class Slot : public DNS::Handler
{
public:
    void onResolved(const DNS::Operation *, const DNS::Response &response) override
    {
        // An answer counts as good only with exactly one A record. Either way the slot goes on, as
        // it does after a failure; otherwise each bad answer would lower the number of lookups in
        // flight for the rest of the run.
        if (response.records(ns_s_an) != 1) ++(*failed);
        next();
    }
    void onFailure(const DNS::Operation *, int) override
    {
        ++(*failed);
        next();
    }

    void next()
    {
        // The ended lookup is recorded before the check on the total, or the last lookup of each
        // slot would be missing from the latencies. Zero means that this slot has not started one
        // yet.
        if (started != 0) latencies->push_back(double(DNS::Now()) - started);
        if (*issued >= total) return;
        // Numbers run from 0 to 199,999 and names repeat after 100,000: number 100,003 asks for
        // n3.bench again.
        size_t number = (*issued)++;
        snprintf(name, sizeof name, "n%zu.bench", number % 100000);
        started = DNS::Now();
        context->query(name, DNS::TYPE_A, context->bits(), this);
    }

    DNS::Context *context = nullptr;
    size_t *issued = nullptr;
    size_t *failed = nullptr;
    std::vector<double> *latencies = nullptr;
    double started = 0;
    char name[32];
};

void Lookups(benchmark::State &state)
{
    for (auto _ : state)
    {
        struct ev_loop *loop = ev_loop_new(0);
        DNS::LibEv libev(loop);
        auto config = std::make_shared<DNS::Config>();
        config->addNameserver(DNS::Ip(server));
        config->attempts(2);
        config->interval(1);
        config->timeout(2);
        DNS::Context context(&libev, config);
        size_t issued = 0, failed = 0;
        std::vector<double> latencies;
        // Room for every latency up front, before the allocation count is read, so that growing
        // this vector is not charged to the lookups.
        latencies.reserve(total);
        // Created at its full size and not resized afterwards: the context is given pointers to
        // these slots as handlers, so they must not move while lookups are in flight.
        std::vector<Slot> slots(outstanding);
        size_t before = Bench::allocations.load();
        double start = DNS::Now();
        for (auto &slot : slots)
        {
            slot.context = &context;
            slot.issued = &issued;
            slot.failed = &failed;
            slot.latencies = &latencies;
            slot.next();
        }
        // Returns when no active watcher is left in the loop, which can happen only after the
        // slots have stopped issuing.
        ev_run(loop, 0);
        double seconds = double(DNS::Now()) - start;
        size_t allocated = Bench::allocations.load() - before;
        std::sort(latencies.begin(), latencies.end());
        state.SetIterationTime(seconds);
        state.counters["lookups_per_s"] = double(total) / seconds;
        // With 200,000 sorted latencies this is the element at index 198,000, so about one lookup
        // in a hundred took longer.
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1000;
        // Derived from the throughput and not from the latencies, taking all slots as busy
        // throughout: 2 s for 200,000 lookups is 10 us each, times 100 in flight makes 1 ms.
        state.counters["avg_ms"] = seconds / double(total) * double(outstanding) * 1000;
        state.counters["allocs_per_lookup"] = double(allocated) / double(total);
        state.counters["failed"] = double(failed);
        ev_loop_destroy(loop);
    }
}
BENCHMARK(Lookups)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The ceiling: dnsperf on the same server, the same number of queries and outstanding limit.
void Dnsperf(benchmark::State &state)
{
    for (auto _ : state)
    {
        BenchCommon::Dnsperf run;
        if (!BenchCommon::dnsperf("-s " + std::string(server) + " -d " + serverDirectory + "/queries.txt -n 2 -q " +
                                      std::to_string(outstanding),
                                  run))
            return state.SkipWithError("dnsperf failed (is it installed?)");
        state.SetIterationTime(run.elapsed);
        state.counters["lookups_per_s"] = run.qps;
        state.counters["avg_ms"] = run.average * 1000;
        state.counters["max_ms"] = run.maximum * 1000;
    }
}
BENCHMARK(Dnsperf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return BenchCommon::withNameServer(std::string(KESTROM_BENCH_DIR) + "/lookup-server", "kestrom-dns-bench",
                                       serverDirectory, argc, argv);
}
