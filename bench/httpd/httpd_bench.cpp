// The HTTP server beside Debian's nginx under the same wrk load on loopback,
// the WebSocket echo beside node's ws, and the head parser on its own.
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "httpd/connection.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "httpd/websocket.h"

#include "common/wrk.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Httpd = Norvander::Httpd;

namespace
{

const char *const body = "hello, world\n";

class Fixed : public Httpd::Handler, public Httpd::Endpoint
{
public:
    Httpd::Pending *onFetch(Httpd::Connection *connection, const Httpd::Header &header) override
    {
        connection->response(Httpd::Features(header), 200, "text/plain", body, strlen(body));
        return nullptr;
    }
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override { return this; }
    void onMessage(Httpd::WebSocket *socket, const char *data, size_t size) override
    {
        socket->frame(2, data, size, true);
    }
    void onClosed(Httpd::WebSocket *) override {}
};

/// Our server on its own thread and loop, until the object dies.
class Running : private Norvander::Event::SyncHandler
{
public:
    Running()
    {
        _thread = std::thread(
            [this]
            {
                Norvander::Event::ThreadLoop loop;
                Fixed site;
                Httpd::Server server(&loop, nullptr, &site, 0);
                server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, false);
                Norvander::Event::SyncWatcher stop(&loop, this);
                _stop = &stop;
                _loop = &loop;
                port = server.port(false);
                ev_run(loop.loop(), 0);
                _stop = nullptr;
            });
        while (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Running()
    {
        _stop.load()->synchronize();
        _thread.join();
    }
    std::atomic<uint16_t> port{0};

private:
    void onSynchronize() override { ev_break(_loop.load()->loop(), EVBREAK_ALL); }
    std::thread _thread;
    std::atomic<Norvander::Event::SyncWatcher *> _stop{nullptr};
    std::atomic<Norvander::Event::Loop *> _loop{nullptr};
};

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

double wrk(uint16_t port, std::string &error)
{
    const Bench::Wrk run =
        Bench::wrkReport(capture("wrk -t4 -c64 -d3s http://127.0.0.1:" + std::to_string(port) + "/ 2>&1"));
    // a refused request or a lost connection is no work done
    if (run.rate.empty() || run.errors > 0)
    {
        error = run.output;
        return 0;
    }
    return std::stod(run.rate);
}

uint16_t freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
    bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    socklen_t length = sizeof in;
    getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length);
    close(fd);
    return ntohs(in.sin_port);
}

/// A child started from a shell command, stopped by its pid.
class Child
{
public:
    explicit Child(const std::string &command)
    {
        _pid = fork();
        if (_pid == 0)
        {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Child()
    {
        kill(-_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }

private:
    pid_t _pid;
};

bool waitFor(uint16_t port)
{
    for (int i = 0; i < 200; ++i)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ServerWrk(benchmark::State &state)
{
    Running server;
    for (auto _ : state)
    {
        std::string error;
        double rate = wrk(server.port, error);
        if (rate == 0) state.SkipWithError(error.c_str());
        state.counters["requests/s"] = rate;
    }
}

/// The reference: nginx with one worker (our server runs one loop) returning the same body.
void NginxWrk(benchmark::State &state)
{
    char dir[] = "/tmp/kestrom-httpd-nginx-XXXXXX";
    std::string d = mkdtemp(dir);
    uint16_t port = freePort();
    std::ofstream(d + "/nginx.conf") << "worker_processes 1; daemon off; pid " << d << "/nginx.pid;\n"
                                     << "error_log " << d << "/error.log;\n"
                                     << "events { worker_connections 1024; }\n"
                                     << "http { access_log off; client_body_temp_path " << d << ";\n"
                                     << " proxy_temp_path " << d << "; fastcgi_temp_path " << d << ";\n"
                                     << " uwsgi_temp_path " << d << "; scgi_temp_path " << d << ";\n"
                                     << " server { listen 127.0.0.1:" << port
                                     << "; location / { default_type text/plain; return 200 \""
                                     << "hello, world\\n"
                                     << "\"; } } }\n";
    {
        Child nginx("/usr/sbin/nginx -p " + d + " -c " + d + "/nginx.conf");
        if (!waitFor(port)) state.SkipWithError("nginx did not start");
        for (auto _ : state)
        {
            std::string error;
            double rate = wrk(port, error);
            if (rate == 0) state.SkipWithError(error.c_str());
            state.counters["requests/s"] = rate;
        }
    }
    std::system(("rm -rf " + d).c_str());
}

/// 50 clients, each sending a 64-byte binary message and waiting for its echo.
void echo(benchmark::State &state, uint16_t port)
{
    constexpr int clients = 50;
    constexpr int rounds = 2000;
    std::vector<double> latencies;
    std::mutex mutex;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(
            [&]
            {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                sockaddr_in in{};
                in.sin_family = AF_INET;
                in.sin_port = htons(port);
                inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
                if (connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) return (void)++failures;
                std::string head = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
                (void)!write(fd, head.data(), head.size());
                std::string got;
                char buffer[4096];
                while (got.find("\r\n\r\n") == std::string::npos)
                {
                    ssize_t n = read(fd, buffer, sizeof buffer);
                    if (n <= 0) return (void)++failures;
                    got.append(buffer, static_cast<size_t>(n));
                }
                std::string frame = {char(0x82), char(0x80 | 64), 1, 2, 3, 4};
                frame += std::string(64, 'm');
                std::vector<double> mine;
                for (int r = 0; r < rounds; ++r)
                {
                    auto sent = std::chrono::steady_clock::now();
                    (void)!write(fd, frame.data(), frame.size());
                    size_t want = 2 + 64, have = 0;
                    while (have < want)
                    {
                        ssize_t n = read(fd, buffer, want - have);
                        if (n <= 0) return (void)++failures;
                        have += static_cast<size_t>(n);
                    }
                    mine.push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
                }
                close(fd);
                std::lock_guard lock(mutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
    for (auto &thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failures) state.SkipWithError("echo clients failed");
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["messages/s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

void WebSocketEcho(benchmark::State &state)
{
    Running server;
    for (auto _ : state)
        echo(state, server.port);
}

/// The reference: node's ws package (Debian's, or one installed with npm in KESTROM_WS_DIR) echoing the same way.
void NodeWsEcho(benchmark::State &state)
{
    const char *dir = getenv("KESTROM_WS_DIR");
    const std::string ws = dir != nullptr ? std::string(dir) + "/node_modules/ws" : "/usr/share/nodejs/ws";
    if (access(ws.c_str(), F_OK) != 0)
    {
        state.SkipWithError(("node's ws missing at " + ws + " (scripts/install-deps bench installs it)").c_str());
        return;
    }
    char scratch[] = "/tmp/kestrom-httpd-ws-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
    {
        state.SkipWithError("no directory for the echo script");
        return;
    }
    const std::string script = std::string(scratch) + "/echo.js";
    uint16_t port = freePort();
    std::ofstream(script) << "const { WebSocketServer } = require('" << ws << "');\n"
                          << "const s = new WebSocketServer({ host: '127.0.0.1', port: " << port << " });\n"
                          << "s.on('connection', (ws) => ws.on('message', (m, binary) => ws.send(m, { binary })));\n";
    {
        Child node("node " + script);
        if (!waitFor(port))
            state.SkipWithError("node did not start");
        else
            for (auto _ : state)
                echo(state, port);
    }
    std::filesystem::remove_all(scratch);
}

void HeaderParse(benchmark::State &state)
{
    const std::string head = "GET /v1/status?pool=default HTTP/1.1\r\nHost: console.example\r\n"
                             "User-Agent: Mozilla/5.0\r\nAccept: */*\r\nCookie: sid=abc\r\n"
                             "Connection: keep-alive\r\n\r\n";
    std::string text;
    for (auto _ : state)
    {
        text = head;
        Httpd::Header header(text.data(), text.size());
        benchmark::DoNotOptimize(header.keepalive());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(HeaderParse);
BENCHMARK(ServerWrk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(NginxWrk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WebSocketEcho)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(NodeWsEcho)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
