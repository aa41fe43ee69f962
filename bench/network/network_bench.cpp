// Loopback throughput of TcpSocket, plain and with TLS (AES-GCM), beside socat
// moving the same bytes the same way in the same run; and accepted connections
// per second.
#include "foundation/event/loop.h"
#include "network/buffer.h"
#include "network/cipher.h"
#include "network/credentials.h"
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
#include <future>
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

using Testing::Credentials;

class Loop : public Norvander::Event::ThreadLoop
{
};

/// Receives and drops everything on a thread and loop of its own, so that each
/// end has a core as socat's two processes have.
class Sink : public Norvander::Network::TcpHandler
{
public:
    Sink(size_t total, const SslContext *context) : _total(total), _context(context)
    {
        std::promise<uint16_t> port;
        auto ready = port.get_future();
        _thread = std::thread(
            [this, &port]
            {
                Loop loop;
                _loop = &loop;
                TcpSocket listening(&loop, this);
                listening.listen(loopback, 0, false);
                _listening = &listening;
                port.set_value(Norvander::Network::SocketAddress(&listening).port());
                ev_run(loop.loop(), 0);
                _receiver.reset();
            });
        this->port = ready.get();
    }
    ~Sink() override { _thread.join(); }
    uint16_t port = 0;

private:
    void onConnect(TcpSocket *listening) override
    {
        _receiver = std::make_unique<TcpSocket>(_loop, listening, this);
        _listening->close();
        if (_context) _receiver->startTls(*_context, 30.0, nullptr);
    }
    void onData(TcpSocket *socket, Buffer *buffer) override
    {
        _received += buffer->size();
        buffer->shrink(buffer->size());
        if (_received >= _total) socket->disconnect();
    }

    size_t _total, _received = 0;
    const SslContext *_context;
    Loop *_loop = nullptr;
    TcpSocket *_listening = nullptr;
    std::unique_ptr<TcpSocket> _receiver;
    std::thread _thread;
};

/// Writes `total` bytes as fast as the socket takes them, pacing itself with wait().
class Source : public Norvander::Network::TcpHandler
{
public:
    Source(size_t total, const SslContext *context, uint16_t port)
        : _total(total), _context(context), _sender(&_loop, this)
    {
        _sender.connect(loopback, port, 5.0);
    }
    void run() { ev_run(_loop.loop(), 0); }
    std::string cipher;

private:
    void onConnected(TcpSocket *socket) override
    {
        if (_context)
            socket->startTls(*_context, 30.0, nullptr);
        else
            pump(socket);
    }
    void onSecured(TcpSocket *socket) override
    {
        cipher = Norvander::Network::Cipher(socket).name();
        pump(socket);
    }
    void onWritable(TcpSocket *socket) override { pump(socket); }
    // The sink hangs up once it has everything.
    void onLost(TcpSocket *) override {}
    void pump(TcpSocket *socket)
    {
        static const std::string block(256 * 1024, 'x');
        while (_sent < _total)
        {
            size_t n = socket->write(block.data(), std::min(block.size(), _total - _sent), false);
            _sent += n;
            if (n < block.size()) break;
        }
        // Stay until the sink hangs up, so every byte leaves.
        socket->wait();
    }

    size_t _total, _sent = 0;
    const SslContext *_context;
    Loop _loop;
    TcpSocket _sender;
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
    for (auto _ : state)
    {
        Sink sink(plainBytes, nullptr);
        Source source(plainBytes, nullptr, sink.port);
        source.run();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainBytes));
}

void TcpSocketTls(benchmark::State &state)
{
    auto server = serverContext();
    auto client = clientContext();
    std::string cipher;
    for (auto _ : state)
    {
        Sink sink(tlsBytes, server.get());
        Source source(tlsBytes, client.get(), sink.port);
        source.run();
        cipher = source.cipher;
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
    for (auto _ : state)
    {
        uint16_t port = freePort();
        std::string p = std::to_string(port);
        std::string receiver = "exec socat -u -b 262144 " + withPort(listen, p) + " OPEN:/dev/null";
        std::string sender =
            "exec socat -u -b 262144 OPEN:/dev/zero,readbytes=" + std::to_string(total) + " " + withPort(connect, p);
        pid_t r = fork();
        if (r == 0)
        {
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
    socat(state, tlsBytes,
          "OPENSSL-LISTEN:%p,bind=127.0.0.1,reuseaddr,verify=0,cert=" + c.certificate + ",key=" + c.key,
          "OPENSSL:127.0.0.1:%p,verify=0");
}

/**
 * Connections accepted (and dropped) per second, four connects in flight. The
 * connecting sockets are TcpSockets too, so the figure includes their bind to
 * the any address before connect, whose port search among the TIME_WAIT ports
 * of earlier rounds is most of the (kernel) time.
 */
class Acceptor : public Norvander::Network::TcpHandler
{
public:
    Acceptor(Loop *loop, size_t total) : _loop(loop), _total(total), _listening(loop, this)
    {
        _listening.listen(loopback, 0, false);
        _port = Norvander::Network::SocketAddress(&_listening).port();
        for (int i = 0; i < 4; ++i)
            open();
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
        while (_accepted < _total && accepted.accept(*listening))
        {
            accepted.disconnect();
            ++_accepted;
        }
        if (_accepted >= _total) _listening.close();
    }
    void onConnected(TcpSocket *socket) override
    {
        socket->disconnect();
        for (auto it = _clients.begin(); it != _clients.end(); ++it)
            if (&*it == socket)
            {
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
    for (auto _ : state)
    {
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
