#pragma once
#include "dns/resolver/loop.h"
#include "dns/resolver/socket.h"

#include <cstddef>

namespace DNS
{

class Query;

/**
 * One UDP socket of a pool: opened by the first query that needs it, shared by
 * every lookup that waits on it, closed when the last of them leaves (the next
 * query opens it again, on a new local port).
 */
class Udp : public Socket, public Monitor
{
public:
    Udp(Loop *loop, Socket::Handler *handler) : Socket(handler), _loop(loop) {}
    Udp(const Udp &) = delete;
    Udp &operator=(const Udp &) = delete;
    virtual ~Udp();

    /// The socket (as where the answer arrives), or null when the send failed.
    Inbound *send(const Ip &server, const Query &query);
    void notify() override;
    void reset() override;
    bool valid() const { return _fd >= 0; }

    size_t buffersize() const { return _buffersize; }
    /// SO_SNDBUF and SO_RCVBUF of the next opening; 0 keeps the system's default.
    void buffersize(size_t size) { _buffersize = size; }

private:
    bool open(int family);

    Loop *_loop;
    void *_watcher = nullptr;
    int _fd = -1;
    size_t _buffersize = 0;
};

} // namespace DNS
