// Handshakes per second over loopback: our client connection against
// `openssl s_server`, beside `openssl s_time` against the same server in the
// same run; and organisational-domain lookups per second.
#include "dns/organization.h"
#include "dns/publicsuffixes.h"
#include "openssl/connection.h"
#include "openssl/openssl.h"
#include "openssl/sslcontext.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace OpenSSL = Norvander::OpenSSL;

namespace
{

std::string run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

// One s_server for the whole run, with a P-256 certificate made at start.
class Server
{
public:
    Server()
    {
        char pattern[] = "/tmp/kestrom-tlsbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        _dir = pattern;
        run("cd " + _dir.string() +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem -out cert.pem"
            " -days 1 -subj /CN=localhost 2>/dev/null");
        const std::string output = (_dir / "output").string();
        // s_server drops its connection at the end of its input: the input stays open.
        int input[2];
        if (pipe(input) != 0) throw std::runtime_error("pipe");
        _pid = fork();
        if (_pid == 0)
        {
            // A benchmark that dies leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(input[0], 0);
            close(input[1]);
            dup2(out, 1);
            dup2(out, 2);
            const std::string cert = (_dir / "cert.pem").string(), key = (_dir / "key.pem").string();
            execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key",
                   key.c_str(), nullptr);
            _exit(127);
        }
        close(input[0]);
        _input = input[1];
        for (int i = 0; i < 1000 && port == 0; ++i)
        {
            std::ifstream file(output);
            std::stringstream text;
            text << file.rdbuf();
            const size_t at = text.str().find("ACCEPT 127.0.0.1:");
            if (at != std::string::npos) port = std::stoi(text.str().substr(at + 17));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port == 0) throw std::runtime_error("s_server did not start");
    }
    ~Server()
    {
        close(_input);
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        std::filesystem::remove_all(_dir);
    }

    int port = 0;

private:
    std::filesystem::path _dir;
    pid_t _pid = -1;
    int _input = -1;
};

Server &server()
{
    static Server object;
    return object;
}

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) throw std::runtime_error("connect");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool handshake(SSL *ssl, int fd)
{
    for (;;)
    {
        const int result = OpenSSL::SSL_do_handshake(ssl);
        if (result == 1) return true;
        const int error = OpenSSL::SSL_get_error(ssl, result);
        if (error != 2 && error != 3) return false; // SSL_ERROR_WANT_READ, SSL_ERROR_WANT_WRITE
        pollfd entry{fd, static_cast<short>(error == 2 ? POLLIN : POLLOUT), 0};
        if (poll(&entry, 1, 5000) != 1) return false;
    }
}

double userSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

// A full handshake per connection, each with its own TCP connection, as s_time -new does.
void BM_HandshakeConnection(benchmark::State &state)
{
    const int port = server().port;
    const OpenSSL::SslContext context(true);
    const double user = userSeconds();
    for (auto _ : state)
    {
        const int fd = connectTo(port);
        {
            OpenSSL::Connection connection(context, fd, "localhost");
            if (!handshake(connection.ssl(), fd)) state.SkipWithError("handshake failed");
            OpenSSL::SSL_shutdown(connection.ssl());
        }
        close(fd);
    }
    state.counters["handshakes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // As s_time reports it: handshakes per second of the client's own user time.
    state.counters["per_user_second"] = static_cast<double>(state.iterations()) / (userSeconds() - user);
}
BENCHMARK(BM_HandshakeConnection)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The reference: `openssl s_time -new` against the same server for two seconds.
// Its own "real seconds" are whole seconds, so the wall time is measured here.
void BM_HandshakeSTime(benchmark::State &state)
{
    double rate = 0, userRate = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string output =
            run("openssl s_time -connect 127.0.0.1:" + std::to_string(server().port) + " -new -time 2 2>&1");
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // "<n> connections in <s>s; <r> connections/user sec, ..." then "<n> connections in <t> real seconds"
        const size_t user = output.find(" connections/user sec");
        const size_t real = output.find(" connections in ", output.find('\n', user));
        if (user == std::string::npos || real == std::string::npos)
        {
            state.SkipWithError("s_time gave no figure");
            break;
        }
        const size_t count = output.rfind('\n', real) + 1, userStart = output.rfind(' ', user - 1) + 1;
        rate = std::stod(output.substr(count, real - count)) / elapsed.count();
        userRate = std::stod(output.substr(userStart, user - userStart));
    }
    state.counters["handshakes"] = benchmark::Counter(rate);
    state.counters["per_user_second"] = benchmark::Counter(userRate);
}
BENCHMARK(BM_HandshakeSTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *const names[] = {"www.example.com", "mail.google.co.uk",     "a.b.c.d.example.org",
                             "x.y.ck",          "host.city.kawasaki.jp", "shop.食狮.公司.cn",
                             "smtp.example.de", "mx1.mail.yahoo.co.jp"};

void BM_Organization(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        const Norvander::Dns::Organization organization(names[i++ % std::size(names)]);
        benchmark::DoNotOptimize(organization.utf8());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Organization);

// Without the host-name conversion: the rule lookup alone.
void BM_PublicSuffixesOrganization(benchmark::State &state)
{
    const auto &list = Norvander::Dns::PublicSuffixes::instance();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.organization(names[i++ % std::size(names)]));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PublicSuffixesOrganization);

} // namespace

int main(int argc, char **argv)
{
    // A peer that closes first must not end the run in the middle of a shutdown.
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
