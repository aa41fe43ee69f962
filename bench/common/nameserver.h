#pragma once
// What the DNS benchmarks share: their name server, started by a script of the benchmark's own
// ("SCRIPT start DIR WATCHPID", "SCRIPT stop DIR") around the run, and dnsperf, the reference they
// are measured against on that server.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

namespace BenchCommon
{

/// What dnsperf reported; the latencies in seconds.
struct Dnsperf
{
    double qps = 0, elapsed = 0, lost = 0, average = 0, maximum = 0;
};

/// Runs dnsperf with the arguments; false when it cannot run or reports no rate.
inline bool dnsperf(const std::string &arguments, Dnsperf &result)
{
    std::string command = "dnsperf " + arguments + " 2>&1";
    FILE *output = popen(command.c_str(), "r");
    if (output == nullptr) return false;
    char line[512];
    while (fgets(line, sizeof line, output) != nullptr)
    {
        sscanf(line, "  Queries per second: %lf", &result.qps);
        sscanf(line, "  Run time (s): %lf", &result.elapsed);
        sscanf(line, "  Queries lost: %lf", &result.lost);
        if (strstr(line, "Average Latency (s):") != nullptr)
            sscanf(strstr(line, ":") + 1, "%lf (min %*f, max %lf)", &result.average, &result.maximum);
    }
    return pclose(output) == 0 && result.qps != 0;
}

/**
 * The benchmark's main: starts the name server in a new directory "/tmp/PREFIX-XXXXXX" (kept in `directory` for
 * the benchmarks to find their files), runs the benchmarks and stops the server again.
 */
inline int withNameServer(const std::string &script, const char *prefix, std::string &directory, int argc, char **argv)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    directory = pattern;
    std::string start = "bash " + script + " start " + directory + " " + std::to_string(getpid());
    if (system(start.c_str()) != 0)
    {
        fprintf(stderr, "the benchmark's name server did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string stop = "bash " + script + " stop " + directory + "; rm -rf " + directory;
    return system(stop.c_str()) == 0 ? 0 : 1;
}

} // namespace BenchCommon
