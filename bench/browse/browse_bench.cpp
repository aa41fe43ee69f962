// Keep-alive GETs of the HTTP client against a private nginx on loopback, with
// 1, 2 and 8 connections per host, beside wrk with as many connections on the
// same URL in the same run; and the connections the client opened per 10k requests.
#include "browse/connection.h"
#include "browse/context.h"
#include "browse/handler.h"
#include "browse/header.h"
#include "browse/url.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"

#include "common/wrk.h"

#include <benchmark/benchmark.h>

#include <ev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace Norvander;

namespace
{

constexpr const char *address = "127.0.0.74";
constexpr int port = 8081;

// Returns what the command wrote to standard output, or an empty string when the pipe cannot be
// opened. The exit status is dropped, so callers judge by the text; standard error is included
// only if the command redirects it.
std::string capture(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

/// One nginx worker with a small fixed answer, stopped by its pid.
class Nginx
{
public:
    Nginx()
    {
        char dir[] = "/tmp/kestrom-browse-nginx-XXXXXX";
        // Leaves _dir empty and _pid at -1, so the destructor has nothing to stop or remove.
        if (mkdtemp(dir) == nullptr) return;
        _dir = dir;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the fork. "daemon off" keeps nginx in the forked child, making _pid the process
        // to signal and wait for. The high keepalive_requests stops nginx from closing connections
        // during a run, which would raise the count of opened ones.
        std::ofstream(_dir + "/nginx.conf")
            << "worker_processes 1; daemon off; pid " << _dir << "/nginx.pid; error_log " << _dir
            << "/error.log;\nevents { worker_connections 1024; }\nhttp { access_log off; keepalive_requests 10000000;"
            << " client_body_temp_path " << _dir << "/body; proxy_temp_path " << _dir << "/proxy;"
            << " fastcgi_temp_path " << _dir << "/fcgi; uwsgi_temp_path " << _dir << "/uwsgi; scgi_temp_path " << _dir
            << "/scgi;\n server { listen " << address << ":" << port
            << "; location = /status { stub_status; } location / { return 200 \"hello world\\n\"; } } }\n";
        _pid = fork();
        if (_pid == 0)
        {
            execl("/usr/sbin/nginx", "nginx", "-p", _dir.c_str(), "-c", (_dir + "/nginx.conf").c_str(), nullptr);
            // Reached only if execl failed; _exit ends the child without running the exit handlers
            // inherited from the benchmark.
            _exit(127);
        }
        // Polls the status page until it answers, with at most 200 pauses of 10 ms, about two
        // seconds plus the queries.
        for (int i = 0; i < 200 && accepts() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Nginx()
    {
        if (_pid > 0)
        {
            kill(_pid, SIGTERM);
            // Waits for the exit, so the directory is not removed under a running server.
            waitpid(_pid, nullptr, 0);
        }
        if (!_dir.empty()) capture("rm -rf " + _dir);
    }
    /// Connections nginx accepted (one of them this query's own), or -1.
    static long accepts()
    {
        std::string out = capture(std::string("curl -s http://") + address + ":" + std::to_string(port) + "/status");
        size_t at = out.find("requests");
        if (at == std::string::npos) return -1;
        // The counters stand on the line after the heading that ends in "requests", accepted
        // connections first. A line " 12 12 30" gives 12.
        return std::stol(out.substr(out.find('\n', at) + 1));
    }

private:
    std::string _dir;
    pid_t _pid = -1;
};

Nginx &nginx()
{
    static Nginx server;
    return server;
}

/// Keeps `parallel` requests running until `total` have completed; only a 200 counts as done.
class Driver : public Browse::Handler
{
public:
    // Here total is the number of requests to chain after the first ones, which the caller starts
    // itself.
    Driver(Browse::Context &context, const Browse::Url &url, size_t total) : _context(context), _url(url), _left(total)
    {
    }
    void start() { _context.connect(_url, this); }
    size_t failures = 0;
    size_t completed = 0;

private:
    // Called once from each callback that ends a request, so a finished request is replaced by a
    // new one and the number in flight holds until _left reaches 0.
    void next()
    {
        if (_left == 0) return;
        --_left;
        start();
    }
    void onFailed(const char *) override
    {
        ++failures;
        next();
    }
    void onExpired(Browse::Connection *) override
    {
        ++failures;
        next();
    }
    void onAvailable(Browse::Connection *connection) override
    {
        connection->request("GET", "/", 1);
        // The empty line ends the request's header.
        connection->emptyline();
    }
    void onHeader(Browse::Connection *, const Browse::Header &header) override { _code = header.code(); }
    void onReceived(Browse::Connection *, const char *, size_t) override {}
    void onCompleted(Browse::Connection *) override
    {
        // The conditional yields the counter itself, so the increment lands on completed or on
        // failures.
        ++(_code == 200 ? completed : failures);
        _code = 0;
        next();
    }
    void onLost(Browse::Connection *) override
    {
        ++failures;
        next();
    }
    void onClosed(Browse::Connection *) override {}

    Browse::Context &_context;
    Browse::Url _url;
    size_t _code = 0;
    size_t _left;
};

void ClientGets(benchmark::State &state)
{
    nginx();
    auto parallel = static_cast<size_t>(state.range(0));
    const size_t total = 50000;
    Event::ThreadLoop loop;
    DNS::LibEv binding(loop.loop());
    DNS::Context resolver(&binding, false);
    Browse::Url url(std::string("http://") + address + ":" + std::to_string(port) + "/");
    for (auto _ : state)
    {
        // Read before the clock starts, so the status query is not timed.
        long before = Nginx::accepts();
        auto started = std::chrono::steady_clock::now();
        {
            Browse::Context context(&loop, DNS::Ip("0.0.0.0"), resolver);
            context.perHost = parallel;
            context.idleKeep = 10.0;
            context.timeout = 60.0;
            // The loop below starts the first `parallel` requests: with 8, 49992 chained plus 8
            // started make 50000.
            Driver driver(context, url, total - parallel);
            for (size_t i = 0; i < parallel; ++i)
                driver.start();
            // Failures count towards the total too, so failed requests cannot keep the loop
            // waiting.
            while (driver.completed + driver.failures < total)
                ev_run(loop.loop(), EVRUN_ONCE);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            state.counters["requests/s"] = static_cast<double>(driver.completed) / seconds;
            state.counters["failures"] = static_cast<double>(driver.failures);
            if (driver.failures > 0) state.SkipWithError("requests failed: the rate counts only what succeeded");
        }
        // Handles events still pending after the context is gone, without blocking.
        ev_run(loop.loop(), EVRUN_NOWAIT);
        // Each reading includes its own query's connection, and the one in `before` cancels out.
        // If before is 5 and the client opens 8, the second reading is 14, and 14 - 5 - 1 = 8.
        long opened = Nginx::accepts() - before - 1;
        state.counters["connections/10k"] = static_cast<double>(opened) * 10000.0 / static_cast<double>(total);
    }
}

void WrkGets(benchmark::State &state)
{
    nginx();
    std::string connections = std::to_string(state.range(0));
    for (auto _ : state)
    {
        const Bench::Wrk run = Bench::wrkReport(
            capture("wrk -t1 -c" + connections + " -d3s http://" + address + ":" + std::to_string(port) + "/ 2>&1"));
        // An empty rate means the output held no result, so the whole output becomes the error
        // message.
        if (run.rate.empty() || run.errors > 0)
        {
            state.SkipWithError(run.output.c_str());
            return;
        }
        state.counters["requests/s"] = std::stod(run.rate);
    }
}

} // namespace

// The argument is the number of connections, for the client and wrk alike. One iteration is a full
// run: 50000 requests here, three seconds for wrk.
BENCHMARK(ClientGets)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WrkGets)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
