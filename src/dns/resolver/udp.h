#pragma once
#include "dns/resolver/loop.h"
#include "dns/resolver/socket.h"

#include <cstddef>

namespace DNS
{

class Query;

/**
 * One UDP socket of a pool: opened by the first query that needs it, on a local
 * port drawn at random from 1024-65535 (none of the thread's last 64), shared by
 * the lookups that wait on it, closed when the last of them leaves (the next
 * query opens it again, on a new port). It carries at most `queries` queries per
 * opening, so that a forger who learns one port has few queries to aim at; a
 * full socket takes no more and its pool replaces it. Only datagrams from port
 * 53 are taken.
 */
class Udp : public Socket, public Monitor
{
public:
    /// The most queries one opening of a socket carries.
    static constexpr size_t queries = 16;

    Udp(Loop *loop, Socket::Handler *handler, size_t buffersize = 0)
        : Socket(handler), _loop(loop), _buffersize(buffersize)
    {
    }
    Udp(const Udp &) = delete;
    Udp &operator=(const Udp &) = delete;
    virtual ~Udp();

    /// The socket (as where the answer arrives), or null when the send failed.
    Inbound *send(const Ip &server, const Query &query);
    void notify() override;
    void reset() override;
    bool valid() const { return _fd >= 0; }
    /// Open and carried as many queries as it may.
    bool full() const { return _fd >= 0 && _sent >= queries; }

    size_t buffersize() const { return _buffersize; }
    /// SO_SNDBUF and SO_RCVBUF of the next opening; 0 keeps the system's default.
    void buffersize(size_t size) { _buffersize = size; }

private:
    bool open(int family);
    void bind(int family);

    Loop *_loop;
    void *_watcher = nullptr;
    int _fd = -1;
    size_t _buffersize = 0;
    size_t _sent = 0;
};

} // namespace DNS
