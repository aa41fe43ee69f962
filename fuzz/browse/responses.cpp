// libFuzzer target over what a web server answers the HTTP client: one
// listener on a free loopback port of this thread, and per input two
// downloads through one `Browse::Context` that allows one connection to the
// host, so that the second waits for the first one's connection. Every
// connection the client opens gets the input as the server's bytes, in
// packets, and then the server's close.
//
// The first input byte chooses the packet sizes (0: one packet); the rest is
// sent as it is. What must hold for every input: each download hears its end
// exactly once, no body it is handed is longer than the body limit, and the
// client lets every connection go soon after the server closed.
#include "browse/context.h"
#include "browse/downloader.h"
#include "browse/file.h"
#include "browse/url.h"
#include "dns/resolver/config.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"

#include <arpa/inet.h>
#include <ev.h>
#include <netinet/in.h>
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
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace Browse = Norvander::Browse;

constexpr uint64_t bodyLimit = 64 * 1024;

[[noreturn]] void fail(const std::string &why)
{
    fprintf(stderr, "browse fuzz target: %s\n", why.c_str());
    abort();
}

struct Told : public Browse::Downloader
{
    int ends = 0;
    void onDownloaded(const Browse::File &file) override
    {
        ++ends;
        if (file.valid() && file.size() > bodyLimit) fail("a body beyond the limit was delivered");
    }
    void onFailed(int status, const char *message) override
    {
        (void)status;
        (void)message;
        ++ends;
    }
};

/// One accepted connection of the scripted server.
struct Peer
{
    int fd;
    size_t sent = 0;
    uint32_t state;
    bool shut = false;
};

/// The listener, the client and their loop, made on first use and kept until the process ends.
struct World
{
    World()
        : binding(loop.loop()), resolver(&binding, std::make_shared<DNS::Config>()),
          client(&loop, DNS::Ip("0.0.0.0"), resolver)
    {
        signal(SIGPIPE, SIG_IGN);
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            fail(std::string("cannot listen on loopback: ") + strerror(errno));
        port = ntohs(address.sin_port);
        client.perHost = 1;
        client.bodyLimit = bodyLimit;
        client.timeout = 3.0;
    }

    /// Accepts, reads and discards requests, and writes the input to every connection, then closes it.
    void serve(const uint8_t *data, size_t size, unsigned pieces)
    {
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            peers.push_back(Peer{fd, 0, pieces});
        for (Peer &peer : peers)
        {
            char sink[65536];
            ssize_t got;
            while ((got = recv(peer.fd, sink, sizeof sink, 0)) > 0)
                ;
            bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            if (!peer.shut && peer.sent < size)
            {
                // packet sizes from a small generator: runs of single bytes as well as larger pieces
                peer.state = peer.state * 1103515245u + 12345u;
                size_t piece = pieces == 0 ? size : 1 + (peer.state >> 16) % (pieces % 2 == 0 ? 7 : 600);
                piece = std::min(piece, size - peer.sent);
                ssize_t sent = send(peer.fd, data + peer.sent, piece, MSG_NOSIGNAL);
                if (sent > 0) peer.sent += size_t(sent);
                if (sent < 0 && errno != EAGAIN && errno != EINTR) gone = true;
            }
            if (!peer.shut && (peer.sent >= size || gone))
            {
                shutdown(peer.fd, SHUT_WR);
                peer.shut = true;
            }
            if (gone) drop(peer);
        }
        peers.erase(std::remove_if(peers.begin(), peers.end(), [](const Peer &peer) { return peer.fd < 0; }),
                    peers.end());
    }

    /// A reset leaves no TIME_WAIT behind, so the ports last through millions of runs.
    static void drop(Peer &peer)
    {
        linger now{1, 0};
        setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(peer.fd);
        peer.fd = -1;
    }

    /// Runs the loop and the server until `done` holds or `seconds` pass; false when the time ran out.
    template <typename Done> bool run(Done done, const uint8_t *data, size_t size, unsigned pieces, double seconds)
    {
        ev_now_update(loop.loop());
        const double end = ev_now(loop.loop()) + seconds;
        while (!done())
        {
            if (ev_now(loop.loop()) >= end) return false;
            serve(data, size, pieces);
            ev_timer tick;
            ev_timer_init(
                &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.001, 0.0);
            ev_timer_start(loop.loop(), &tick);
            ev_run(loop.loop(), EVRUN_ONCE);
            ev_timer_stop(loop.loop(), &tick);
        }
        return true;
    }

    Norvander::Event::ThreadLoop loop;
    DNS::LibEv binding;
    DNS::Context resolver;
    Browse::Context client;
    int listener = -1;
    uint16_t port = 0;
    std::vector<Peer> peers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World *world = new World;
    if (size == 0) return 0;
    const unsigned pieces = data[0];
    ++data;
    --size;
    const std::string base = "http://127.0.0.1:" + std::to_string(world->port);
    Told first, second;
    world->client.download(Browse::Url(base + "/first"), &first, 0);
    world->client.download(Browse::Url(base + "/second"), &second, 0);
    // the server closes every connection once its bytes are out, so nothing waits for the client's deadline
    if (!world->run(
            [&] {
                return first.ends > 0 && second.ends > 0 && world->client.connections() == 0 &&
                       world->client.live() == 0;
            },
            data, size, pieces, 8))
        fail("a download or a connection did not end (" + std::to_string(first.ends) + " " +
             std::to_string(second.ends) + " " + std::to_string(world->client.connections()) + " open)");
    if (first.ends != 1 || second.ends != 1)
        fail("a download ended " + std::to_string(first.ends) + " and " + std::to_string(second.ends) + " times");
    // the client let them all go: what the server side still holds is dropped before the next input
    for (Peer &peer : world->peers)
        world->drop(peer);
    world->peers.clear();
    return 0;
}
