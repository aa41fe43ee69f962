#pragma once
// The console's side of the attempt log's streams: a small HTTP server on a thread of its own that routes "/log"
// and "/logfile" to the attempt log, and a raw WebSocket client that answers pings only when told.
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "httpd/variables.h"
#include "httpd/websocket.h"
#include "log/attempts.h"
#include "log/downloader.h"
#include "log/monitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ev.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace LogTest
{

namespace Httpd = Norvander::Httpd;

// Writes to a client that already closed must fail, not end the test binary.
inline const bool ignoredPipe = []
{
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

/**
 * The web server thread: "/log" and "/logfile" with the query string's variables, as the console routes them.
 * Destroying it waits until every stream it accepted has ended, since each one reports its end to the server.
 */
class Console : private Httpd::Handler, private Norvander::Event::SyncHandler
{
public:
    /// The log may be given later, when it must be destroyed before the console.
    explicit Console(Log::Attempts *attempts = nullptr, std::shared_ptr<const Database::Snapshot> snapshot = nullptr)
        : attempts(attempts), _snapshot(std::move(snapshot))
    {
        if (!_server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, false)) throw std::runtime_error("listen");
        _thread = std::thread([this] { ev_run(_loop.loop(), 0); });
    }
    /// Users check connections() first: a stream that outlives its server would report its end to nothing.
    ~Console() override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (_server.connections() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        _stop.synchronize();
        _thread.join();
    }

    uint16_t port() const { return _server.port(false); }
    /// Streams not ended yet.
    int64_t connections() const { return _server.connections(); }
    Log::Attempts *attempts;
    /// The downloads the routes made, in order; owned by the attempt log.
    std::vector<Log::Downloader *> downloads;

private:
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &header) override
    {
        const auto path = header.resource().path();
        const auto query = header.resource().variables();
        const Httpd::Variables variables(query.data, query.size);
        const std::string route(path.data, path.size);
        if (route == "/log") return attempts->monitor(variables, _snapshot);
        if (route == "/logfile")
        {
            downloads.push_back(attempts->downloader(variables, _snapshot));
            return downloads.back();
        }
        return nullptr;
    }
    void onSynchronize() override
    {
        _server.close();
        ev_break(_loop.loop(), EVBREAK_ALL);
    }

    std::shared_ptr<const Database::Snapshot> _snapshot;
    Norvander::Event::ThreadLoop _loop;
    Httpd::Server _server{&_loop, nullptr, this, 0, 1};
    Norvander::Event::SyncWatcher _stop{&_loop, this};
    std::thread _thread;
};

/// One frame from the server.
struct Frame
{
    int opcode = -1;
    bool final = false;
    std::string payload;
};

/// One message: its frames in order and the text they make together.
struct Message
{
    std::vector<Frame> frames;
    std::string text;
};

/**
 * A blocking WebSocket client on loopback. Pings are counted, not answered, until pong() is called; every wait is
 * bounded, so a missing frame fails the test instead of hanging it.
 */
class Client
{
public:
    /// Connects and upgrades; `target` is the path with its query string.
    Client(uint16_t port, const std::string &target)
    {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
        if (connect(_fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) throw std::runtime_error("connect");
        send("GET " + target +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            const std::string one = read(1);
            if (one.empty()) throw std::runtime_error("no answer to the upgrade");
            head += one;
        }
        if (head.rfind("HTTP/1.1 101 ", 0) != 0) throw std::runtime_error("upgrade refused: " + head);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    ~Client() { ::close(_fd); }

    /// A masked frame.
    void frame(unsigned opcode, const std::string &payload, bool final = true)
    {
        std::string out;
        out.push_back(static_cast<char>((final ? 0x80 : 0) | opcode));
        if (payload.size() <= 125)
            out.push_back(static_cast<char>(0x80 | payload.size()));
        else
        {
            out.push_back(static_cast<char>(0x80 | 126));
            out.push_back(static_cast<char>(payload.size() >> 8));
            out.push_back(static_cast<char>(payload.size() & 0xff));
        }
        const char key[4] = {0x1d, 0x72, 0x3a, 0x55};
        out.append(key, 4);
        for (size_t i = 0; i < payload.size(); ++i)
            out.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
        send(out);
    }
    void text(const std::string &payload) { frame(1, payload); }
    void pong() { frame(10, ""); }
    void close() { frame(8, ""); }

    /// The next frame; opcode -1 when none came within the time or the stream ended.
    Frame next(double seconds = 10)
    {
        Frame frame;
        const std::string head = read(2, seconds);
        if (head.size() < 2) return frame;
        uint64_t length = static_cast<unsigned char>(head[1]) & 0x7f;
        const size_t extension = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extension > 0)
        {
            length = 0;
            for (char c : read(extension, seconds))
                length = (length << 8) | static_cast<unsigned char>(c);
        }
        frame.payload = read(static_cast<size_t>(length), seconds);
        frame.opcode = static_cast<unsigned char>(head[0]) & 0x0f;
        frame.final = (static_cast<unsigned char>(head[0]) & 0x80) != 0;
        return frame;
    }

    /**
     * The next data message, counting the pings met on the way; a close frame or the end of the stream gives a
     * message without frames, and `closed` is set.
     */
    Message message(double seconds = 10)
    {
        Message message;
        for (;;)
        {
            Frame frame = next(seconds);
            if (frame.opcode == 9)
            {
                ++pings;
                continue;
            }
            if (frame.opcode == 10) continue;
            if (frame.opcode == 8 || frame.opcode < 0)
            {
                if (frame.opcode == 8) closing = frame.payload;
                closed = true;
                message.frames.clear();
                return message;
            }
            message.text += frame.payload;
            message.frames.push_back(std::move(frame));
            if (message.frames.back().final) return message;
        }
    }

    /**
     * Sends a ping and waits for the answer, so the server has handled every frame sent before (once the stream is
     * on its thread); data frames met on the way are kept in `early`. False when no answer came.
     */
    bool roundtrip(double seconds = 10)
    {
        frame(9, "sync");
        for (;;)
        {
            Frame frame = next(seconds);
            if (frame.opcode < 0 || frame.opcode == 8) return false;
            if (frame.opcode == 10) return true;
            if (frame.opcode == 9)
                ++pings;
            else
                early.push_back(std::move(frame));
        }
    }

    /// Whether bytes arrive within the time (for "nothing more comes" checks).
    bool readable(double seconds = 0.1)
    {
        if (_at < _in.size()) return true;
        pollfd p{_fd, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
    }

    /// Whether the stream reaches its end (after a close frame, once answered) within the time.
    bool ends(double seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            char chunk[4096];
            if (::read(_fd, chunk, sizeof chunk) <= 0) return true;
        }
        return false;
    }

    /// Pings received.
    int pings = 0;
    std::vector<Frame> early;
    bool closed = false;
    /// The payload of the server's close frame.
    std::string closing;

private:
    void send(const std::string &bytes)
    {
        if (::write(_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write");
    }
    std::string read(size_t size, double seconds = 10)
    {
        // Read in large pieces and handed out from there: the benchmarks read many small frames.
        while (_in.size() - _at < size)
        {
            if (_at > 0)
            {
                _in.erase(0, _at);
                _at = 0;
            }
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) break;
            char chunk[65536];
            const ssize_t n = ::read(_fd, chunk, sizeof chunk);
            if (n <= 0) break;
            _in.append(chunk, static_cast<size_t>(n));
        }
        const size_t taken = std::min(size, _in.size() - _at);
        std::string text = _in.substr(_at, taken);
        _at += taken;
        return text;
    }

    int _fd;
    std::string _in;
    size_t _at = 0;
};

} // namespace LogTest
