// MX-plus-addresses resolutions per second: Resolver::mxips against a local
// unbound, side by side with dnsperf sending the same queries to the same
// server (one MX and four address queries per resolution).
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
        std::string command = "dnsperf -s " + std::string(server) + " -d " + zoneDirectory + "/queries.txt -n " +
                              std::to_string(passes) + " -q " + std::to_string(4 * concurrent) + " 2>&1";
        FILE *output = popen(command.c_str(), "r");
        if (output == nullptr) return state.SkipWithError("dnsperf cannot run");
        char line[512];
        double qps = 0, elapsed = 0, lost = 0;
        while (fgets(line, sizeof line, output) != nullptr)
        {
            sscanf(line, "  Queries per second: %lf", &qps);
            sscanf(line, "  Run time (s): %lf", &elapsed);
            sscanf(line, "  Queries lost: %lf", &lost);
        }
        if (pclose(output) != 0 || qps == 0) return state.SkipWithError("dnsperf failed (scripts/install-deps)");
        state.SetIterationTime(elapsed);
        state.counters["resolutions_per_s"] = qps / double(queriesPerResolution);
        state.counters["queries_per_s"] = qps;
        state.counters["failed"] = lost;
    }
}
BENCHMARK(Dnsperf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    char directory[] = "/tmp/kestrom-dnslookup-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) return 1;
    zoneDirectory = directory;
    std::string script = "bash " + std::string(KESTROM_BENCH_DIR) + "/mail-zone ";
    if (system((script + "start " + zoneDirectory + " " + std::to_string(getpid())).c_str()) != 0)
    {
        fprintf(stderr, "the benchmark's name server did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int stopped = system((script + "stop " + zoneDirectory + "; rm -rf " + zoneDirectory).c_str());
    return stopped == 0 ? 0 : 1;
}
