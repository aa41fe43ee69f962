// The console of the running program under wrk (Debian's): GET /v1/pools with a bearer token (20 pools), GET
// /loggedon with it and a JSON POST /v1/pauses, each beside nginx (one worker, access log on) answering a body of
// the same size, both pinned to the same cores and wrk to others. The program is the release build on the
// end-to-end harness (its own network namespace, broker, name server; root), its www log on, first with SQLite
// settings, then with the same rows on the tests' private PostgreSQL (tests/fixtures/postgresql, on 127.0.0.1:8487
// of the namespace). Per route: requests/s, p50 and p99 of both, their errors, the www log lines and, for the pauses,
// the rows made. The floor of the writes, measured in the same run with nothing else writing: the one-row
// transactions a second that one connection commits to the same settings (python's sqlite3 on the file, pgbench on
// the server). On PostgreSQL, the program's sessions on the server, sampled while each route is loaded.
// The cores: KESTROM_BENCH_SERVER_CPUS (default 2-5) for the servers, KESTROM_BENCH_CLIENT_CPUS (8-11) for wrk.
// KESTROM_BENCH_PERF=DIR records the program with `perf record -g` during each of its runs into DIR/<n>.data
// (KESTROM_BENCH_PERF_CALLGRAPH=dwarf for libraries built without frame pointers).
#include "common/goal.h"
#include "common/wrk.h"
#include "e2e/harness.h"

#include "fixtures/command.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Bench::after;
using Bench::milliseconds;
using E2e::Harness;
using E2e::Program;
using Load = Bench::Wrk;

const char *const token = "bench token";
const std::string console = "http://127.0.0.1:8485";
const int nginxPort = 8486;
// the latest expiry the console takes (a later one answers 400): each request makes a row
const std::string pause = R"({"pool": "pool07", "domain": "bench.example", "expire": 2147483647})";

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

Load wrk(const std::string &url, const std::string &options)
{
    return Bench::wrkReport(
        Fixtures::run("taskset -c " + clientCpus + " wrk -t4 -c50 -d10s --latency " + options + " '" + url + "' 2>&1"));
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

/// The private PostgreSQL of the tests (tests/fixtures/postgresql) on 127.0.0.1:8487 of the namespace, in a directory
/// its own user can reach; stopped by pid when it goes.
class Postgresql
{
public:
    Postgresql()
    {
        char pattern[] = "/tmp/kestrom-console-bench-XXXXXX";
        _root = mkdtemp(pattern);
        std::filesystem::permissions(_root, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
        Fixtures::run(script() + " start " + _root + "/pg " + port + " " + std::to_string(getpid()));
    }
    ~Postgresql()
    {
        Fixtures::run(script() + " stop " + _root + "/pg");
        std::filesystem::remove_all(_root);
    }

    static std::string script() { return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/postgresql"; }
    std::string address() const { return "postgresql://kestrom:" + password + "@127.0.0.1:" + port + "/kestrom"; }
    /// psql's unaligned answer to `sql` on the settings database.
    std::string psql(const std::string &sql) const
    {
        return Fixtures::run("PGPASSWORD=" + password + " " + bin() + "/psql -h 127.0.0.1 -p " + port +
                             " -U kestrom -d kestrom -v ON_ERROR_STOP=1 -Atqc \"" + sql + "\"");
    }
    /// The program's sessions now: all but psql's.
    long sessions() const
    {
        return std::stol(psql("select count(*) from pg_stat_activity where datname = 'kestrom' and "
                              "backend_type = 'client backend' and application_name <> 'psql'"));
    }
    /// The transactions a second that one connection of pgbench commits, each one row of `insert`, for 5 seconds.
    double floor(const std::string &dir, const std::string &insert) const
    {
        Fixtures::writeFile(dir + "/floor.sql", insert + ";\n");
        const std::string output = Fixtures::run("PGPASSWORD=" + password + " taskset -c " + serverCpus + " " + bin() +
                                                 "/pgbench -n -c1 -T5 -f " + dir + "/floor.sql -h 127.0.0.1 -p " +
                                                 port + " -U kestrom kestrom");
        return std::atof(after(output, "tps =").c_str());
    }

    const std::string port = "8487";
    const std::string password = "k3strom-pg-secret";

private:
    static std::string bin()
    {
        return Fixtures::run("ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1 | tr -d '\\n'");
    }
    std::string _root;
};

/// The rows of the bench in the settings of an engine: the token and 20 pools.
std::vector<std::string> benchRows()
{
    std::vector<std::string> rows = {E2e::tokenRow("bench", token)};
    for (int n = 1; n <= 20; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "pool%02d", n);
        rows.push_back(std::string("insert into pools (name, description) values ('") + name +
                       "', 'a pool of the console bench')");
    }
    return rows;
}

/// One row as the JSON pause makes it, committed on its own, as an outside writer's row.
const std::string floorInsert = "insert into paused (localip, target, tag, server, expire) values "
                                "('', 'bench.example', 'floor', 0, 2147483647)";

/// The transactions a second that one connection commits to the settings file, each one row, for 5 seconds, with
/// nothing else writing; the rows go again afterwards.
double sqliteFloor(const std::string &file)
{
    const std::string script = "import sqlite3, sys, time\n"
                               "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "n, start = 0, time.monotonic()\n"
                               "while time.monotonic() - start < 5:\n"
                               "    c.execute(\"" +
                               floorInsert +
                               "\")\n"
                               "    n += 1\n"
                               "rate = n / (time.monotonic() - start)\n"
                               "c.execute(\"delete from paused where tag = 'floor'\")\n"
                               "print(rate)\n";
    const std::string path = Harness::instance().dir + "/floor.py";
    Fixtures::writeFile(path, script);
    return std::atof(Fixtures::run("taskset -c " + serverCpus + " /usr/bin/python3 " + path + " " + file).c_str());
}

/// The highest and the lowest count of the program's sessions on the server while `load` runs, sampled every 200 ms.
struct Sessions
{
    long most = -1, least = -1;
};
template <typename Load> Sessions sampled(const Postgresql &server, Load load)
{
    Sessions seen;
    std::atomic<bool> done{false};
    std::thread sampler(
        [&]
        {
            // after the first second: the workers have been started by then
            std::this_thread::sleep_for(std::chrono::seconds(1));
            while (!done)
            {
                const long now = server.sessions();
                seen.most = std::max(seen.most, now);
                seen.least = seen.least < 0 ? now : std::min(seen.least, now);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    load();
    done = true;
    sampler.join();
    return seen;
}

TEST(ConsoleLoad, WrkBesideNginx)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    // KESTROM_BENCH_NICE=-10: the servers, the database server and wrk (all children of this thread) ahead of the
    // builds that share the machine, alike
    if (const char *nice = std::getenv("KESTROM_BENCH_NICE"))
    {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, std::atoi(nice)), 0);
    }
    std::vector<std::string> rows = benchRows();
    // KESTROM_BENCH_SQLITE_WAL=1: the settings file in write-ahead-log mode, for a comparison of the writes
    if (std::getenv("KESTROM_BENCH_SQLITE_WAL") != nullptr) rows.push_back("pragma journal_mode=wal");
    Program::settings(rows);
    const std::string settingsFile = harness.dir + "/settings.sqlite";

    // the same rows on the private PostgreSQL, its tables made by a start that ends at the refused broker
    Postgresql postgresql;
    const std::string onPostgresql = "--database=" + postgresql.address();
    {
        Program tables;
        tables.start({onPostgresql, "--rabbitmq-address=amqp://127.0.0.1:9/", "--cluster-address=amqp://127.0.0.1:9/"});
        ASSERT_TRUE(tables.child().wait(120));
        std::string sql;
        for (const std::string &row : benchRows())
            sql += row + ";";
        postgresql.psql(sql);
    }

    const std::string bearer = std::string("-H 'Authorization: Bearer ") + token + "'";
    const std::string www = harness.dir + "/www.log";
    const std::string floorUrl = "http://127.0.0.1:" + std::to_string(nginxPort);
    const std::string script = harness.dir + "/pauses.lua";
    Fixtures::writeFile(script, "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n"
                                "wrk.body = '" +
                                    pause + "'\n");
    std::unique_ptr<Nginx> nginx;

    /// The program on the servers' cores (every thread it makes, and nothing else of this process), its console up
    /// and linked to the cluster.
    auto start = [&](Program &program, const std::vector<std::string> &options)
    {
        cpu_set_t all;
        sched_getaffinity(0, sizeof all, &all);
        const cpu_set_t servers = cores(serverCpus);
        sched_setaffinity(0, sizeof servers, &servers);
        std::vector<std::string> with = {"--www-password=bench secret"};
        with.insert(with.end(), options.begin(), options.end());
        const size_t before = Program::output().size();
        program.start(with);
        sched_setaffinity(0, sizeof all, &all);
        return program.ready() && E2e::waitFor(
                                      [before] {
                                          return Program::output().find("[Cluster] Connection re-established",
                                                                        before) != std::string::npos;
                                      },
                                      30);
    };

    /// Ours, then the floor with its file as large as `size`; the www lines and the floor's access lines counted.
    struct Measured
    {
        Load ours, floor;
        size_t logged = 0, floorLogged = 0;
    };
    auto measure = [&](Program &program, const std::string &path, const std::string &options,
                       const std::string &floorPath, size_t size)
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
        const size_t floorBefore = nginx->logged();
        measured.floor = wrk(floorUrl + floorPath, bearer + " " + options);
        E2e::waitFor(
            [&]
            {
                measured.floorLogged = nginx->logged() - floorBefore;
                return measured.floorLogged >= size_t(measured.floor.requests);
            },
            10);
        return measured;
    };

    /// The goals of an engine, each judged only on runs whose every request got its answer: for the reads, ours and
    /// nginx's; for the writes, ours, each 2xx with its row (`made`).
    auto goals = [](const char *engine, const Measured &list, const Measured &post, double floor, long made)
    {
        const double half = std::atof(list.floor.rate.c_str()) / 2;
        const bool fast = std::atof(list.ours.rate.c_str()) >= half;
        const bool quick = milliseconds(list.ours.p99) >= 0 && milliseconds(list.ours.p99) < 5;
        const Bench::Answers reads = {list.ours.requests + list.floor.requests, list.ours.errors + list.floor.errors};
        std::printf("%-22s goal on %s: GET /v1/pools at least half nginx's rate (%.0f req/s): %s; p99 under 5 ms (%s): "
                    "%s\n",
                    "", engine, half, Bench::verdict(fast, reads).c_str(), list.ours.p99.c_str(),
                    Bench::verdict(quick, list.ours.answers()).c_str());
        const double share = 0.8 * floor;
        const bool writes = std::atof(post.ours.rate.c_str()) >= share;
        const bool settled = milliseconds(post.ours.p99) >= 0 && milliseconds(post.ours.p99) < 100;
        const Bench::Answers answered = post.ours.answers();
        const Bench::Answers rows = {answered.requests,
                                     answered.wrong + std::max(0L, answered.requests - answered.wrong - made)};
        std::printf("%-22s goal on %s: POST /v1/pauses at least 80 %% of the floor (%.0f req/s): %s; p99 under "
                    "100 ms (%s): %s\n",
                    "", engine, share, Bench::verdict(writes, rows).c_str(), post.ours.p99.c_str(),
                    Bench::verdict(settled, rows).c_str());
    };

    {
        Program program;
        ASSERT_TRUE(start(program, {})) << Program::output();
        const std::string pools = answer({console + "/v1/pools"});
        ASSERT_NE(pools.find("pool20"), std::string::npos) << pools;
        const std::string loggedon = answer({console + "/loggedon"});
        const std::string paused =
            answer({"-H", "Content-Type: application/json", "-d", pause, console + "/v1/pauses"});
        nginx = std::make_unique<Nginx>(harness.dir + "/nginx", pools.size(), paused.size());
        std::printf("answers: /v1/pools %zu bytes, /loggedon %zu bytes, POST /v1/pauses %zu bytes; servers on cores "
                    "%s, wrk on %s\n",
                    pools.size(), loggedon.size(), paused.size(), serverCpus.c_str(), clientCpus.c_str());
        std::printf("== settings on SQLite\n");

        const Measured list = measure(program, "/v1/pools", "", "/file", pools.size());
        report("GET /v1/pools", list.ours, list.logged, list.floor, list.floorLogged);
        const Measured who = measure(program, "/loggedon", "", "/file", loggedon.size());
        report("GET /loggedon", who.ours, who.logged, who.floor, who.floorLogged);

        // before and after: the disk is shared, and its rate wanders
        const double first = sqliteFloor(settingsFile);
        const std::string count = "sqlite3 " + settingsFile + " 'select count(*) from paused'";
        const long rowsBefore = std::stol(Fixtures::run(count));
        const Measured post = measure(program, "/v1/pauses", "-s " + script, "/post", paused.size());
        const long made = std::stol(Fixtures::run(count)) - rowsBefore;
        const double second = sqliteFloor(settingsFile), floor = (first + second) / 2;
        std::printf("%-22s floor: %.0f one-row transactions/s from one connection to the settings file (%.0f before, "
                    "%.0f after)\n",
                    "", floor, first, second);
        report("POST /v1/pauses", post.ours, post.logged, post.floor, post.floorLogged,
               ", rows made " + std::to_string(made));
        EXPECT_GE(made, post.ours.requests);
        goals("SQLite", list, post, floor, made);
        EXPECT_EQ(program.stop(), 0) << Program::output();
    }

    {
        Program program;
        ASSERT_TRUE(start(program, {onPostgresql})) << Program::output();
        const std::string pools = answer({console + "/v1/pools"});
        ASSERT_NE(pools.find("pool20"), std::string::npos) << pools;
        std::printf("== settings on PostgreSQL (the tests' private server: fsync and synchronous commit off)\n");
        const long idle = postgresql.sessions();
        Measured list, post;
        const Sessions reading =
            sampled(postgresql, [&] { list = measure(program, "/v1/pools", "", "/file", pools.size()); });
        report("GET /v1/pools", list.ours, list.logged, list.floor, list.floorLogged);
        const double floor = postgresql.floor(harness.dir, floorInsert);
        postgresql.psql("delete from paused where tag = 'floor'");
        std::printf("%-22s floor: %.0f one-row transactions/s from one connection (pgbench)\n", "", floor);
        const long rowsBefore = std::stol(postgresql.psql("select count(*) from paused"));
        const Sessions writing =
            sampled(postgresql, [&] { post = measure(program, "/v1/pauses", "-s " + script, "/post", pools.size()); });
        const long made = std::stol(postgresql.psql("select count(*) from paused")) - rowsBefore;
        report("POST /v1/pauses", post.ours, post.logged, post.floor, post.floorLogged,
               ", rows made " + std::to_string(made));
        EXPECT_GE(made, post.ours.requests);
        goals("PostgreSQL", list, post, floor, made);
        std::printf("%-22s the program's sessions on the server: %ld idle before the load; %ld to %ld under GET "
                    "/v1/pools, %ld to %ld under POST /v1/pauses (goal: the worker count, 8)\n",
                    "", idle, reading.least, reading.most, writing.least, writing.most);
        EXPECT_EQ(program.stop(), 0) << Program::output();
    }
}

} // namespace
