// Loopback throughput of TcpSocket, plain and with TLS (AES-GCM), beside socat
// moving the same bytes the same way in the same run; and accepted connections
// per second.
#include "foundation/event/loop.h"
#include "network/buffer.h"
#include "network/cipher.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"
#include "openssl/sslcontext.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <thread>

using Norvander::Network::Buffer;
using Norvander::Network::TcpSocket;
using Norvander::OpenSSL::SslContext;

namespace
{

constexpr size_t plainBytes = size_t(1) << 30;
constexpr size_t tlsBytes = size_t(512) << 20;
const DNS::Ip loopback("127.0.0.1");

struct Ignore
{
    Ignore() { signal(SIGPIPE, SIG_IGN); }
} ignoreSigpipe;

class Credentials
{
public:
    static const Credentials &get()
    {
        static Credentials credentials;
        return credentials;
    }
    std::string directory, certificate, key;

private:
    Credentials()
    {
        char dir[] = "/tmp/kestrom-network-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        directory = dir;
        certificate = directory + "/cert.pem";
        key = directory + "/key.pem";
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 -keyout " + key +
                              " -out " + certificate + " >/dev/null 2>&1";
        if (system(command.c_str()) != 0) std::abort();
    }
    ~Credentials() { std::system(("rm -rf " + directory).c_str()); }
};

class Loop : public Norvander::Event::ThreadLoop
{
};

/// Receives and drops everything; the sender writes while the socket is writable.
class Transfer : public Norvander::Network::TcpHandler
{
public:
    Transfer(Loop *loop, size_t total, const SslContext *server, const SslContext *client)
        : _loop(loop), _total(total), _server(server), _client(client), _listening(loop, this), _sender(loop, this)
    {
        _listening.listen(loopback, 0, false);
        _sender.connect(loopback, Norvander::Network::SocketAddress(&_listening).port(), 5.0);
    }

    void run() { ev_run(_loop->loop(), 0); }
    std::string cipher;

private:
    void onConnect(TcpSocket *listening) override
    {
        _receiver = std::make_unique<TcpSocket>(_loop, listening, this);
        _listening.close();
        if (_server) _receiver->startTls(*_server, 30.0, nullptr);
    }
    void onConnected(TcpSocket *socket) override
    {
        if (_client) {
            socket->startTls(*_client, 30.0, nullptr);
            return;
        }
        pump(socket);
    }
    void onSecured(TcpSocket *socket) override
    {
        if (socket != &_sender) return;
        cipher = Norvander::Network::Cipher(socket).name();
        pump(socket);
    }
    void onWritable(TcpSocket *socket) override
    {
        if (socket == &_sender) pump(socket);
    }
    void onData(TcpSocket *, Buffer *buffer) override
    {
        _received += buffer->size();
        buffer->shrink(buffer->size());
        if (_received >= _total) {
            _sender.disconnect();
            _receiver->disconnect();
        }
    }
    void pump(TcpSocket *socket)
    {
        static const std::string block(256 * 1024, 'x');
        // Write until the kernel pushes back, then wait for room.
        while (_sent < _total) {
            size_t n = socket->write(block.data(), std::min(block.size(), _total - _sent), false);
            _sent += n;
            if (n < block.size()) break;
        }
        if (_sent < _total) socket->wait();
    }

    Loop *_loop;
    size_t _total, _sent = 0, _received = 0;
    const SslContext *_server, *_client;
    TcpSocket _listening;
    TcpSocket _sender;
    std::unique_ptr<TcpSocket> _receiver;
};

std::unique_ptr<SslContext> serverContext()
{
    auto context = std::make_unique<SslContext>(Credentials::get().certificate.c_str(), Credentials::get().key.c_str());
    return context;
}

// Both sides keep OpenSSL's TLS 1.3 defaults, as socat does: AES-256-GCM on x86-64.
std::unique_ptr<SslContext> clientContext()
{
    return std::make_unique<SslContext>(true);
}

void TcpSocketPlain(benchmark::State &state)
{
    for (auto _ : state) {
        Loop loop;
        Transfer transfer(&loop, plainBytes, nullptr, nullptr);
        transfer.run();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainBytes));
}

void TcpSocketTls(benchmark::State &state)
{
    auto server = serverContext();
    auto client = clientContext();
    std::string cipher;
    for (auto _ : state) {
        Loop loop;
        Transfer transfer(&loop, tlsBytes, server.get(), client.get());
        transfer.run();
        cipher = transfer.cipher;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tlsBytes));
    state.SetLabel(cipher);
}

uint16_t freePort()
{
    Loop loop;
    TcpSocket probe(&loop, nullptr);
    probe.listen(loopback, 0, false);
    return Norvander::Network::SocketAddress(&probe).port();
}

/// The same transfer by two socat processes: one reading from /dev/zero, one writing to /dev/null.
std::string withPort(std::string text, const std::string &port)
{
    return text.replace(text.find("%p"), 2, port);
}

void socat(benchmark::State &state, size_t total, const std::string &listen, const std::string &connect)
{
    for (auto _ : state) {
        uint16_t port = freePort();
        std::string p = std::to_string(port);
        std::string receiver = "exec socat -u -b 262144 " + withPort(listen, p) + " OPEN:/dev/null";
        std::string sender = "exec socat -u -b 262144 OPEN:/dev/zero,readbytes=" + std::to_string(total) + " " +
                             withPort(connect, p);
        pid_t r = fork();
        if (r == 0) {
            execl("/bin/sh", "sh", "-c", receiver.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        // Started outside the measured time only as far as the listener needs to come up.
        state.PauseTiming();
        for (int i = 0; i < 200 && system(("ss -Hltn 'sport = :" + p + "' | grep -q .").c_str()) != 0; ++i)
            usleep(10000);
        state.ResumeTiming();
        int status = system(sender.c_str());
        waitpid(r, nullptr, 0);
        if (status != 0) state.SkipWithError("socat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void SocatPlain(benchmark::State &state)
{
    socat(state, plainBytes, "TCP-LISTEN:%p,bind=127.0.0.1,reuseaddr", "TCP:127.0.0.1:%p");
}

void SocatTls(benchmark::State &state)
{
    const auto &c = Credentials::get();
    socat(state, tlsBytes, "OPENSSL-LISTEN:%p,bind=127.0.0.1,reuseaddr,verify=0,cert=" + c.certificate + ",key=" + c.key,
          "OPENSSL:127.0.0.1:%p,verify=0");
}

/// Connections accepted (and dropped) per second, with a batch of connects in flight.
class Acceptor : public Norvander::Network::TcpHandler
{
public:
    Acceptor(Loop *loop, size_t total) : _loop(loop), _total(total), _listening(loop, this)
    {
        _listening.listen(loopback, 0, false);
        _port = Norvander::Network::SocketAddress(&_listening).port();
        for (int i = 0; i < 4; ++i) open();
    }
    void run() { ev_run(_loop->loop(), 0); }

private:
    void open()
    {
        if (_started >= _total) return;
        ++_started;
        _clients.emplace_back(_loop, this);
        _clients.back().connect(loopback, _port, 5.0);
    }
    void onConnect(TcpSocket *listening) override
    {
        // Take every waiting connection: the backlog is short.
        TcpSocket accepted(_loop, nullptr);
        while (_accepted < _total && accepted.accept(*listening)) {
            accepted.disconnect();
            ++_accepted;
        }
        if (_accepted >= _total) _listening.close();
    }
    void onConnected(TcpSocket *socket) override
    {
        socket->disconnect();
        for (auto it = _clients.begin(); it != _clients.end(); ++it)
            if (&*it == socket) {
                _clients.erase(it);
                break;
            }
        open();
    }
    void onFailure(TcpSocket *socket) override { onConnected(socket); }
    void onTimeout(TcpSocket *socket) override { onConnected(socket); }

    Loop *_loop;
    size_t _total, _started = 0, _accepted = 0;
    TcpSocket _listening;
    uint16_t _port = 0;
    std::list<TcpSocket> _clients;
};

void TcpSocketAccept(benchmark::State &state)
{
    constexpr size_t connections = 10000;
    for (auto _ : state) {
        Loop loop;
        Acceptor acceptor(&loop, connections);
        acceptor.run();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * connections));
}

} // namespace

BENCHMARK(TcpSocketPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SocatPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TcpSocketTls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SocatTls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TcpSocketAccept)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
