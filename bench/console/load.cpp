// The console of the running program under wrk (Debian's): GET /v1/pools with a bearer token (20 pools), GET
// /loggedon with it and a JSON POST /v1/pauses, each beside nginx (one worker, access log on) answering a body of
// the same size, both pinned to the same cores and wrk to others. The program is the release build on the
// end-to-end harness (its own network namespace, broker, name server, SQLite settings; root), its www log on.
// Per route: requests/s, p50 and p99 of both, their errors, the www log lines and, for the pauses, the rows made.
// The cores: KESTROM_BENCH_SERVER_CPUS (default 2-5) for the servers, KESTROM_BENCH_CLIENT_CPUS (8-11) for wrk.
// KESTROM_BENCH_PERF=DIR records the program with `perf record -g` during each of its runs into DIR/<n>.data
// (KESTROM_BENCH_PERF_CALLGRAPH=dwarf for libraries built without frame pointers).
#include "e2e/harness.h"

#include "fixtures/command.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "bench token";
const std::string console = "http://127.0.0.1:8485";
const int nginxPort = 8486;
const std::string pause = R"({"pool": "pool07", "domain": "bench.example", "expire": 4102444800})";

std::string cpus(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}
const std::string serverCpus = cpus("KESTROM_BENCH_SERVER_CPUS", "2-5");
const std::string clientCpus = cpus("KESTROM_BENCH_CLIENT_CPUS", "8-11");

/// The cores of a list such as "2-5" or "2,4".
cpu_set_t cores(const std::string &list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');)
    {
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int cpu = first; cpu <= last; ++cpu)
            CPU_SET(cpu, &set);
    }
    return set;
}

/// What wrk reports of one run.
struct Load
{
    std::string rate = "?", p50 = "?", p99 = "?";
    long requests = 0;
    long errors = 0;
    std::string output;
};

/// The word after `label` in wrk's report ("" when it is not there).
std::string after(const std::string &output, const std::string &label)
{
    const size_t at = output.find(label);
    if (at == std::string::npos) return "";
    const size_t start = output.find_first_not_of(' ', at + label.size());
    return output.substr(start, output.find_first_of(" \n", start) - start);
}

Load wrk(const std::string &url, const std::string &options)
{
    Load run;
    run.output =
        Fixtures::run("taskset -c " + clientCpus + " wrk -t4 -c50 -d10s --latency " + options + " '" + url + "' 2>&1");
    run.rate = after(run.output, "Requests/sec:");
    // the distribution's lines, not the "+/- Stdev" column above them
    const std::string distribution =
        run.output.substr(std::min(run.output.find("Latency Distribution"), run.output.size()));
    run.p50 = after(distribution, "50%");
    run.p99 = after(distribution, "99%");
    const size_t in = run.output.find(" requests in ");
    if (in != std::string::npos)
        run.requests =
            std::stol(run.output.substr(run.output.rfind('\n', in) + 1, in - run.output.rfind('\n', in) - 1));
    const std::string refused = after(run.output, "Non-2xx or 3xx responses:");
    if (!refused.empty()) run.errors += std::stol(refused);
    // "Socket errors: connect 0, read 0, write 0, timeout 0"
    const size_t socket = run.output.find("Socket errors:");
    if (socket != std::string::npos)
    {
        std::istringstream counts(run.output.substr(socket + 14, run.output.find('\n', socket) - socket - 14));
        for (std::string name, number; counts >> name >> number;)
            run.errors += std::stol(number);
    }
    return run;
}

size_t lines(const std::string &path)
{
    std::ifstream in(path);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

/// The body of a request to the console as the token's bearer, failing the bench on another status.
std::string answer(const std::vector<std::string> &arguments)
{
    std::vector<std::string> all = {"-H", std::string("Authorization: Bearer ") + token};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::string reply = E2e::curl(all);
    EXPECT_TRUE(reply.ends_with(" 200")) << reply;
    return reply.substr(0, reply.rfind(' '));
}

/// nginx with one worker on the servers' cores, logging every request, answering GET /file with a file of the
/// given size and POST /post with a fixed body of another.
class Nginx
{
public:
    Nginx(const std::string &dir, size_t get, size_t post) : _dir(dir)
    {
        std::filesystem::create_directories(dir);
        Fixtures::writeFile(dir + "/file", std::string(get, 'x'));
        // its worker runs as root too: the harness's directory is for root alone
        std::ofstream(dir + "/nginx.conf")
            << "user root; worker_processes 1; daemon off; pid " << dir << "/nginx.pid;\n"
            << "error_log " << dir << "/error.log;\n"
            << "events { worker_connections 1024; }\n"
            << "http { access_log " << dir << "/access.log; client_body_temp_path " << dir << ";\n"
            << " proxy_temp_path " << dir << "; fastcgi_temp_path " << dir << ";\n"
            << " uwsgi_temp_path " << dir << "; scgi_temp_path " << dir << ";\n"
            << " server { listen 127.0.0.1:" << nginxPort << ";\n"
            << "  location = /file { root " << dir << "; default_type application/json; }\n"
            << "  location = /post { default_type application/json; return 200 '" << std::string(post, 'x')
            << "'; } } }\n";
        _child.start({"/usr/bin/taskset", "-c", serverCpus, "/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf"},
                     dir + "/nginx.out", SIGTERM);
        // curl throws while nothing listens
        E2e::waitFor(
            []
            {
                try
                {
                    return E2e::curl({"-o", "/dev/null", "http://127.0.0.1:" + std::to_string(nginxPort) + "/file"}) ==
                           " 200";
                }
                catch (const std::exception &)
                {
                    return false;
                }
            },
            10);
    }
    size_t logged() const { return lines(_dir + "/access.log"); }

private:
    std::string _dir;
    E2e::Child _child;
};

void report(const char *route, const Load &ours, size_t logged, const Load &floor, size_t floorLogged,
            const std::string &rows = "")
{
    std::printf("%-22s kestrom %9s req/s p50 %8s p99 %8s errors %ld, www lines %zu for %ld requests%s\n", route,
                ours.rate.c_str(), ours.p50.c_str(), ours.p99.c_str(), ours.errors, logged, ours.requests,
                rows.c_str());
    std::printf("%-22s nginx   %9s req/s p50 %8s p99 %8s errors %ld, access lines %zu for %ld requests\n", "",
                floor.rate.c_str(), floor.p50.c_str(), floor.p99.c_str(), floor.errors, floorLogged, floor.requests);
    EXPECT_EQ(ours.errors, 0) << ours.output;
    EXPECT_EQ(floor.errors, 0) << floor.output;
    // wrk does not count the requests still in flight when it stops, the log does
    EXPECT_GE(logged, size_t(ours.requests));
    EXPECT_LE(logged, size_t(ours.requests) + 50);
}

/// Milliseconds of a wrk latency such as "812.00us", "3.41ms" or "1.20s".
double milliseconds(const std::string &latency)
{
    if (latency.empty() || latency == "?") return -1;
    const double value = std::stod(latency);
    if (latency.ends_with("us")) return value / 1000;
    if (latency.ends_with("ms")) return value;
    if (latency.ends_with("s")) return value * 1000;
    return value;
}

TEST(ConsoleLoad, WrkBesideNginx)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    std::vector<std::string> rows = {E2e::tokenRow("bench", token)};
    for (int n = 1; n <= 20; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "pool%02d", n);
        rows.push_back(std::string("insert into pools (name, description) values ('") + name +
                       "', 'a pool of the console bench')");
    }
    // KESTROM_BENCH_SQLITE_WAL=1: the settings file in write-ahead-log mode, for a comparison of the writes
    if (std::getenv("KESTROM_BENCH_SQLITE_WAL") != nullptr) rows.push_back("pragma journal_mode=wal");
    Program::settings(rows);

    // the program and every thread it makes on the servers' cores, and nothing else of this process
    Program program;
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    const cpu_set_t servers = cores(serverCpus);
    sched_setaffinity(0, sizeof servers, &servers);
    program.start({"--www-password=bench secret"});
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_TRUE(program.ready()) << Program::output();
    ASSERT_TRUE(E2e::waitFor(
        [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 30));

    const std::string pools = answer({console + "/v1/pools"});
    ASSERT_NE(pools.find("pool20"), std::string::npos) << pools;
    const std::string loggedon = answer({console + "/loggedon"});
    const std::string paused = answer({"-H", "Content-Type: application/json", "-d", pause, console + "/v1/pauses"});
    const std::string script = harness.dir + "/pauses.lua";
    Fixtures::writeFile(script, "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n"
                                "wrk.body = '" +
                                    pause + "'\n");
    Nginx nginx(harness.dir + "/nginx", pools.size(), paused.size());
    const std::string bearer = std::string("-H 'Authorization: Bearer ") + token + "'";
    const std::string www = harness.dir + "/www.log";
    const std::string floorUrl = "http://127.0.0.1:" + std::to_string(nginxPort);
    std::printf("answers: /v1/pools %zu bytes, /loggedon %zu bytes, POST /v1/pauses %zu bytes; servers on cores %s, "
                "wrk on %s\n",
                pools.size(), loggedon.size(), paused.size(), serverCpus.c_str(), clientCpus.c_str());

    /// Ours, then the floor with its file as large as `size`; the www lines and the floor's access lines counted.
    struct Measured
    {
        Load ours, floor;
        size_t logged = 0, floorLogged = 0;
    };
    auto measure = [&](const std::string &path, const std::string &options, const std::string &floorPath, size_t size)
    {
        Measured measured;
        const size_t before = lines(www);
        E2e::Child perf;
        if (const char *profiles = std::getenv("KESTROM_BENCH_PERF"))
        {
            static int run = 0;
            std::filesystem::create_directories(profiles);
            const char *graph = std::getenv("KESTROM_BENCH_PERF_CALLGRAPH");
            perf.start({"/usr/bin/perf", "record", "--call-graph", graph != nullptr ? graph : "fp", "-p",
                        std::to_string(program.child().pid()), "-o",
                        std::string(profiles) + "/" + std::to_string(++run) + ".data", "--", "sleep", "10"},
                       harness.dir + "/perf.log", SIGINT);
        }
        measured.ours = wrk(console + path, bearer + " " + options);
        perf.wait(30);
        // the www log's writer writes its queue a moment later
        E2e::waitFor(
            [&]
            {
                measured.logged = lines(www) - before;
                return measured.logged >= size_t(measured.ours.requests);
            },
            10);
        Fixtures::writeFile(harness.dir + "/nginx/file", std::string(size, 'x'));
        const size_t floorBefore = nginx.logged();
        measured.floor = wrk(floorUrl + floorPath, bearer + " " + options);
        E2e::waitFor(
            [&]
            {
                measured.floorLogged = nginx.logged() - floorBefore;
                return measured.floorLogged >= size_t(measured.floor.requests);
            },
            10);
        return measured;
    };

    const Measured list = measure("/v1/pools", "", "/file", pools.size());
    report("GET /v1/pools", list.ours, list.logged, list.floor, list.floorLogged);

    const Measured who = measure("/loggedon", "", "/file", loggedon.size());
    report("GET /loggedon", who.ours, who.logged, who.floor, who.floorLogged);
    const double half = std::atof(who.floor.rate.c_str()) / 2;
    std::printf("%-22s target: half nginx's rate (%.0f req/s): %s\n", "", half,
                std::atof(who.ours.rate.c_str()) >= half ? "met" : "missed");

    const std::string count = "sqlite3 " + harness.dir + "/settings.sqlite 'select count(*) from paused'";
    const long rowsBefore = std::stol(Fixtures::run(count));
    const Measured post = measure("/v1/pauses", "-s " + script, "/post", paused.size());
    const long made = std::stol(Fixtures::run(count)) - rowsBefore;
    report("POST /v1/pauses", post.ours, post.logged, post.floor, post.floorLogged,
           ", rows made " + std::to_string(made));
    EXPECT_GE(made, post.ours.requests);

    std::printf("%-22s target: p99 of GET /v1/pools under 20 ms (%s): %s\n", "", list.ours.p99.c_str(),
                milliseconds(list.ours.p99) >= 0 && milliseconds(list.ours.p99) < 20 ? "met" : "missed");
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
