// MX-plus-addresses resolutions per second: Resolver::mxips against a local
// unbound, side by side with dnsperf sending the same queries to the same
// server (one MX and four address queries per resolution).
#include "common/nameserver.h"
#include "dns/handler.h"
#include "dns/mxipaddresses.h"
#include "dns/resolver.h"
#include "dns/resolver/ip.h"
#include "foundation/event/loop.h"

#include <benchmark/benchmark.h>
#include <ev.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr const char *server = "127.0.0.60";
constexpr size_t domains = 2000;
constexpr size_t resolutions = 20000;
constexpr size_t queriesPerResolution = 5;
/// Resolutions in flight; each has up to four address queries out at once.
constexpr size_t concurrent = 100;
std::string zoneDirectory;

/// Starts the next resolution whenever one ends, so `concurrent` stay in flight.
class Stream : public Norvander::Dns::Handler
{
public:
    Stream(Norvander::Dns::Resolver *resolver, size_t *issued, size_t *failed)
        : _resolver(resolver), _issued(issued), _failed(failed)
    {
    }

    void onResolved(const char *, Norvander::Dns::MxIpAddresses &&addresses) override
    {
        if (addresses.size() != 4) ++*_failed;
        next();
    }
    void onError(const char *, Norvander::Dns::Error, const char *) override
    {
        ++*_failed;
        next();
    }

    void next()
    {
        if (*_issued >= resolutions) return;
        snprintf(_name, sizeof _name, "d%zu.bench", (*_issued)++ % domains);
        _resolver->mxips(_name, _resolver->bits(), this);
    }

private:
    Norvander::Dns::Resolver *_resolver;
    size_t *_issued;
    size_t *_failed;
    char _name[32] = {};
};

void Mxips(benchmark::State &state)
{
    for (auto _ : state)
    {
        Norvander::Event::ThreadLoop loop;
        Norvander::Dns::Resolver resolver(&loop, false);
        resolver.nameserver(DNS::Ip(server));
        resolver.capacity(4 * concurrent);
        resolver.attempts(2);
        resolver.interval(1);
        resolver.timeout(2);
        size_t issued = 0, failed = 0;
        std::vector<Stream> streams(concurrent, Stream(&resolver, &issued, &failed));
        double start = ev_time();
        for (Stream &stream : streams)
            stream.next();
        ev_run(loop.loop(), 0);
        double seconds = ev_time() - start;
        state.SetIterationTime(seconds);
        state.counters["resolutions_per_s"] = double(resolutions) / seconds;
        state.counters["queries_per_s"] = double(resolutions * queriesPerResolution) / seconds;
        state.counters["failed"] = double(failed);
    }
}
BENCHMARK(Mxips)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The reference: dnsperf replaying the same queries with as many outstanding as the resolver may have.
void Dnsperf(benchmark::State &state)
{
    for (auto _ : state)
    {
        size_t passes = resolutions / domains;
        BenchCommon::Dnsperf run;
        if (!BenchCommon::dnsperf("-s " + std::string(server) + " -d " + zoneDirectory + "/queries.txt -n " +
                                      std::to_string(passes) + " -q " + std::to_string(4 * concurrent),
                                  run))
            return state.SkipWithError("dnsperf failed (scripts/install-deps)");
        state.SetIterationTime(run.elapsed);
        state.counters["resolutions_per_s"] = run.qps / double(queriesPerResolution);
        state.counters["queries_per_s"] = run.qps;
        state.counters["failed"] = run.lost;
    }
}
BENCHMARK(Dnsperf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return BenchCommon::withNameServer(std::string(KESTROM_BENCH_DIR) + "/mail-zone", "kestrom-dnslookup-bench",
                                       zoneDirectory, argc, argv);
}
