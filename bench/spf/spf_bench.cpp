// SPF checks per second against unbound on loopback (127.0.0.72), side by side
// with pyspf (Debian's python3-spf) on the same zone, and the DNS queries one
// check sends. The policy has an include chain three records deep and mx terms;
// the client matches only at the last mx, so every term is evaluated.
#include "dns/resolver.h"
#include "dns/resolver/ip.h"
#include "dns/spf2/context.h"
#include "dns/spf2/lookup.h"
#include "foundation/event/loop.h"

#include <benchmark/benchmark.h>

#include <ev.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

// Runs one SPF policy again and again against a local unbound, which the first benchmark to run
// starts as a child process and which is stopped at exit. Ours finishes each check before starting
// the next, OursConcurrent keeps a batch in flight on one loop, and Pyspf times its checks inside
// a Python child. They share the zone, client and sender, so the rates can be compared. Ours and
// Pyspf also count the server's log lines before and after their loops to get queries per check.
constexpr const char *server = "127.0.0.72";
constexpr const char *client = "192.0.2.25";
constexpr const char *sender = "user@example.bench";

const char *zone = R"(
  local-zone: "bench." static
  local-data: 'example.bench. 60 IN TXT "v=spf1 include:_spf1.example.bench include:_spf2.example.bench mx -all"'
  local-data: '_spf1.example.bench. 60 IN TXT "v=spf1 ip4:198.51.100.0/24 include:_spf3.example.bench ~all"'
  local-data: '_spf2.example.bench. 60 IN TXT "v=spf1 mx:mx.example.bench ip6:2001:db8::/32 -all"'
  local-data: '_spf3.example.bench. 60 IN TXT "v=spf1 a:host.example.bench ip4:203.0.113.0/24 -all"'
  local-data: "example.bench. 60 IN MX 10 mx1.example.bench."
  local-data: "example.bench. 60 IN MX 20 mx2.example.bench."
  local-data: "mx.example.bench. 60 IN MX 10 mx3.example.bench."
  local-data: "mx1.example.bench. 60 IN A 192.0.2.21"
  local-data: "mx2.example.bench. 60 IN A 192.0.2.25"
  local-data: "mx3.example.bench. 60 IN A 192.0.2.23"
  local-data: "host.example.bench. 60 IN A 192.0.2.30"
)";

/// unbound on loopback for the whole run, and a private resolv.conf naming it (for pyspf).
class Unbound
{
public:
    Unbound()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
        // literal.
        char directory[] = "/tmp/kestrom-spf-bench-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp failed");
        _directory = directory;
        // The temporary stream closes at the end of the statement, so the file is written out
        // before the child that reads it is started.
        std::ofstream(_directory + "/unbound.conf")
            << "server:\n  interface: " << server
            << "\n  port: 53\n  do-ip6: no\n  do-daemonize: no\n  username: \"\"\n  chroot: \"\"\n  directory: \""
            << _directory << "\"\n  use-syslog: no\n  logfile: \"" << _directory
            << "/unbound.log\"\n  verbosity: 0\n  log-queries: yes\n  num-threads: 1\n  access-control: 127.0.0.0/8 "
               "allow\n"
               "  module-config: \"iterator\"\n  local-zone: \".\" refuse\n"
            << zone << "remote-control:\n  control-enable: no\n";
        std::ofstream(_directory + "/resolv.conf") << "nameserver " << server << "\n";
        std::string config = _directory + "/unbound.conf";
        _pid = fork();
        if (_pid == 0)
        {
            // execlp returns only on failure. _exit then ends the child without running the exit
            // handlers or flushing the stdio buffers it got from the parent.
            execlp("unbound", "unbound", "-c", config.c_str(), nullptr);
            _exit(127);
        }
        // The new mount namespace is made private before the bind mount, so the replaced
        // resolv.conf stays out of the rest of the system. Processes started from here later, such
        // as Python, inherit it.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((_directory + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("no private resolv.conf (the benchmark needs root)");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    /// The queries unbound has logged so far.
    size_t logged() const
    {
        // Reads the log from its start on each call, so the cost grows with the run; callers do
        // this outside their timed loops.
        std::ifstream log(_directory + "/unbound.log");
        size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(" IN") != std::string::npos ? 1 : 0;
        return count;
    }

    ~Unbound()
    {
        // The child is reaped before its directory is removed, so it can no longer write there.
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        std::string remove = "rm -rf " + _directory;
        if (system(remove.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", _directory.c_str());
    }

private:
    std::string _directory;
    pid_t _pid;
};

Unbound &unbound()
{
    // Started on first use. The benchmarks call this before their loops, which keeps the start-up
    // wait out of the timings.
    static Unbound instance;
    return instance;
}

/// One check, run to its end on the loop; returns the result word and the number of queries.
const char *check(Norvander::Event::ThreadLoop &loop, Norvander::Dns::Resolver &resolver, unsigned &queries)
{
    auto context = std::make_shared<Norvander::Dns::Spf2::Context>(&resolver, &loop, "bench", DNS::Ip(client),
                                                                   "helo.bench", sender);
    const char *result = nullptr;
    // The callback writes through a reference to a local, so this function must not return before
    // the result is set.
    Norvander::Dns::Spf2::Lookup::start(*context, "example.bench", false,
                                        [&result](const std::string &, const char *word) { result = word; });
    // EVRUN_ONCE returns after one round of events, which lets the condition be tested again.
    while (result == nullptr)
        ev_run(loop.loop(), EVRUN_ONCE);
    queries = context->queries;
    return result;
}

void Ours(benchmark::State &state)
{
    unbound();
    Norvander::Event::ThreadLoop loop;
    Norvander::Dns::Resolver resolver(&loop, false);
    resolver.nameserver(DNS::Ip(server));
    unsigned queries = 0;
    // The log also holds the queries of earlier runs, so only the difference from here on belongs
    // to this one.
    size_t before = unbound().logged();
    for (auto _ : state)
    {
        const char *result = check(loop, resolver, queries);
        if (std::string(result) != "pass") state.SkipWithError(result);
    }
    state.counters["server queries/check"] =
        static_cast<double>(unbound().logged() - before) / static_cast<double>(state.iterations());
    state.counters["checks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["queries/check"] = queries;
}

/// Checks in flight at once on one loop, as an SMTP worker with many sessions has them.
void OursConcurrent(benchmark::State &state)
{
    unbound();
    Norvander::Event::ThreadLoop loop;
    Norvander::Dns::Resolver resolver(&loop, false);
    resolver.nameserver(DNS::Ip(server));
    const auto width = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        int pending = width;
        for (int index = 0; index < width; ++index)
        {
            auto context = std::make_shared<Norvander::Dns::Spf2::Context>(&resolver, &loop, "bench", DNS::Ip(client),
                                                                           "helo.bench", sender);
            // The callback holds its own reference to the context, because the local one goes away
            // at the end of each turn while the check may still be running.
            Norvander::Dns::Spf2::Lookup::start(*context, "example.bench", false,
                                                [&pending, &state, context](const std::string &, const char *word)
                                                {
                                                    if (std::string(word) != "pass") state.SkipWithError(word);
                                                    --pending;
                                                });
        }
        // Callbacks refer to this iteration's counter, so all of them must have run before it goes
        // out of scope.
        while (pending > 0)
            ev_run(loop.loop(), EVRUN_ONCE);
    }
    state.counters["checks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * width), benchmark::Counter::kIsRate);
}

void Pyspf(benchmark::State &state)
{
    unbound();
    const int checks = 300;
    // The script is passed to the shell in single quotes, so the Python code uses double quotes
    // only. The first check is untimed and asserts a pass.
    std::string command = "timeout 300 /usr/bin/python3 -c 'import spf, time\n"
                          "r = spf.check2(i=\"" +
                          std::string(client) + "\", s=\"" + sender +
                          "\", h=\"helo.bench\")[0]\n"
                          "assert r == \"pass\", r\n"
                          "t = time.monotonic()\n"
                          "for _ in range(" +
                          std::to_string(checks) +
                          "):\n"
                          "    spf.check2(i=\"" +
                          client + "\", s=\"" + sender +
                          "\", h=\"helo.bench\")\n"
                          "print(time.monotonic() - t)'";
    double seconds = 0;
    size_t before = unbound().logged();
    for (auto _ : state)
    {
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr || fscanf(pipe, "%lf", &seconds) != 1) state.SkipWithError("pyspf did not run");
        if (pipe != nullptr && pclose(pipe) != 0) state.SkipWithError("pyspf failed");
        // Time per check as Python measured it, without interpreter start-up: 1.5 seconds for 300
        // checks gives 0.005.
        state.SetIterationTime(seconds / checks);
    }
    state.counters["checks/s"] = checks / seconds;
    // every run makes one check more than it times
    state.counters["server queries/check"] =
        static_cast<double>(unbound().logged() - before) / static_cast<double>(state.iterations() * (checks + 1));
}

} // namespace

BENCHMARK(Ours)->UseRealTime();
BENCHMARK(OursConcurrent)->Arg(32)->UseRealTime();
// Manual time takes the value set in the loop. Three iterations mean three Python processes and 3
// * 301 = 903 checks.
BENCHMARK(Pyspf)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
