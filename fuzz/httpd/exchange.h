#pragma once
// What the HTTP server targets share: one `Httpd::Server` on this thread's own
// loop, listening on a free loopback port, and one client connection per input
// over TCP, the way a browser or a hostile client reaches the console. The
// client sends the input in packets, hangs up its sending side and reads every
// answer until the server has closed; meanwhile the server's loop runs on the
// same thread. What must hold for every input: the server lets the connection
// go (its count falls back to 0) soon after the client hung up, and every
// WebSocket stream hears its end exactly once. HTTPD_FUZZ_TRANSCRIPT=1 prints
// what the server wrote for each input.
#include "dns/ipaddress.h"
#include "foundation/event/loop.h"
#include "httpd/server.h"
#include "httpd/websocket.h"

#include <arpa/inet.h>
#include <ev.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Exchange
{

namespace Httpd = Norvander::Httpd;

[[noreturn]] inline void fail(const std::string &why)
{
    fprintf(stderr, "httpd fuzz target: %s\n", why.c_str());
    abort();
}

/// Echoes messages back (in two fragments when the message is long), closes on "close", pings on "ping".
class Echo : public Httpd::Endpoint
{
public:
    void onConnected(Httpd::WebSocket *, const Httpd::Header &) override { ++connected; }
    void onMessage(Httpd::WebSocket *socket, const char *data, size_t size) override
    {
        if (size == 5 && memcmp(data, "close", 5) == 0)
            socket->close(1000);
        else if (size == 4 && memcmp(data, "ping", 4) == 0)
            socket->ping();
        else if (size > 200)
        {
            socket->frame(1, data, size / 2, false);
            socket->frame(0, data + size / 2, size - size / 2, true);
        }
        else
            socket->frame(2, data, size, true);
    }
    void onClosed(Httpd::WebSocket *) override { ++closed; }

    int connected = 0;
    int closed = 0;
};

class Loop : public Norvander::Event::ThreadLoop
{
public:
    /// Runs until `done` holds or `seconds` pass; false when the time ran out.
    template <typename Done> bool runUntil(Done done, double seconds)
    {
        ev_now_update(loop());
        const double end = ev_now(loop()) + seconds;
        while (!done())
        {
            if (ev_now(loop()) >= end) return false;
            // a bound on each wait: the client's socket is read between the loop's passes
            ev_timer tick;
            ev_timer_init(
                &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.002, 0.0);
            ev_timer_start(loop(), &tick);
            ev_run(loop(), EVRUN_ONCE);
            ev_timer_stop(loop(), &tick);
        }
        return true;
    }
};

/// The server and its loop, made on first use and kept until the process ends.
struct World
{
    explicit World(Httpd::Handler *handler) : server(&loop, nullptr, handler, 0, 2)
    {
        // the client hangs up early; writes of the server into that must fail, not end the process
        signal(SIGPIPE, SIG_IGN);
        if (!server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, false)) fail("cannot listen on loopback");
        port = server.port(false);
    }
    Loop loop;
    Httpd::Server server;
    uint16_t port = 0;
};

/**
 * Sends `head` and then `data` in packets whose sizes come from `pieces` (0: all at once), hangs up and returns
 * everything the server wrote until it closed.
 */
inline std::string exchange(World &world, const std::string &head, const uint8_t *data, size_t size, unsigned pieces)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(std::string("no socket: ") + strerror(errno));
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(world.port);
    inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 && errno != EINPROGRESS)
        fail(std::string("cannot connect: ") + strerror(errno));

    std::string output;
    bool ended = false;
    const auto drain = [&]
    {
        while (!ended)
        {
            char chunk[65536];
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got > 0)
                output.append(chunk, size_t(got));
            else if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            else
                ended = true;
        }
    };
    const auto send = [&](const char *bytes, size_t length)
    {
        while (length > 0 && !ended)
        {
            const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
            if (sent > 0)
            {
                bytes += sent;
                length -= size_t(sent);
            }
            else if (sent < 0 && (errno == EAGAIN || errno == ENOTCONN || errno == EINTR))
            {
                // the server reads while its loop runs, and its answers fill our side meanwhile
                if (!world.loop.runUntil(
                        [&]
                        {
                            drain();
                            pollfd entry{fd, POLLOUT, 0};
                            return ended || poll(&entry, 1, 0) == 1;
                        },
                        10))
                    fail("the server stopped reading");
            }
            else
                return; // the server closed first (a refusal): the rest is not wanted
        }
    };
    const auto pass = [&]
    {
        ev_run(world.loop.loop(), EVRUN_NOWAIT);
        drain();
    };

    send(head.data(), head.size());
    pass();
    uint32_t state = pieces;
    for (size_t at = 0; at < size && !ended;)
    {
        // packet sizes from a small generator: runs of single bytes as well as larger pieces
        state = state * 1103515245u + 12345u;
        size_t piece = pieces == 0 ? size : 1 + (state >> 16) % (pieces % 2 == 0 ? 7 : 600);
        piece = std::min(piece, size - at);
        send(reinterpret_cast<const char *>(data + at), piece);
        at += piece;
        pass();
    }
    shutdown(fd, SHUT_WR);
    // the server must answer what it read and let the connection go once the client is gone, well before its idle
    // limit of 5 seconds
    if (!world.loop.runUntil(
            [&]
            {
                drain();
                return ended && world.server.connections() == 0;
            },
            4))
        fail(std::string("a connection outlived its client (") + std::to_string(world.server.connections()) + " open)");
    // a reset leaves no TIME_WAIT behind, so the client's ports last through millions of runs
    linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd);
    // what the server said, for reading a finding: HTTPD_FUZZ_TRANSCRIPT=1 httpd_fuzz FILE
    if (getenv("HTTPD_FUZZ_TRANSCRIPT") != nullptr)
    {
        std::string shown;
        for (const unsigned char c : output)
            if (c == '\n' || (c >= ' ' && c < 127))
                shown += char(c);
            else
            {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\x%02x", c);
                shown += escaped;
            }
        fprintf(stderr, "----\n%s\n", shown.c_str());
    }
    return output;
}

/// Every stream that began ended exactly once.
inline void balanced(const Echo &echo)
{
    if (echo.connected != echo.closed)
        fail(std::to_string(echo.connected) + " WebSocket streams began and " + std::to_string(echo.closed) + " ended");
}

} // namespace Exchange
