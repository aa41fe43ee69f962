#pragma once
#include "dns/resolver/tcp.h"
#include "dns/resolver/udp.h"

#include <memory>
#include <vector>

namespace DNS
{

/**
 * The UDP sockets and TCP connections of one address family. Queries go to a
 * few UDP sockets at a time (the `sockets` tuning); one that has carried as
 * many queries as a socket may is replaced by a fresh one on a new port, and
 * kept, retired, until the answers it still waits for have come or their
 * lookups gave up.
 */
class Sockets : public Tcp::Handler
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        /// One of the pool's sockets holds something to deliver.
        virtual void onActive(Sockets *sockets) = 0;
    };

    Sockets(Loop *loop, Handler *handler);
    Sockets(const Sockets &) = delete;
    Sockets &operator=(const Sockets &) = delete;
    virtual ~Sockets();

    /// Grows the pool to n UDP sockets that take queries; never shrinks it.
    void sockets(size_t n);
    void buffersize(size_t size);

    /// Where the answer will arrive, or null when the send failed.
    Inbound *datagram(const Ip &server, const Query &query);
    /// A connection on which the connector now waits, or null.
    Connecting *connect(const Ip &server, Connector *connector);

    /// Hands received messages and TCP outcomes to lookups until max reported; returns how many did.
    size_t deliver(size_t max);
    bool active() const;

    void onActive(Socket *socket) override;
    void onUnused(Tcp *tcp) override;

private:
    /// Puts a fresh socket in the place of a full one.
    void replace(size_t index);
    /// Destroys the retired sockets that nobody waits on any more (never during a delivery, which may hold them).
    void collect();

    Loop *_loop;
    Handler *_handler;
    size_t _buffersize = 0;
    std::vector<std::unique_ptr<Udp>> _udp;
    size_t _current = 0;
    std::vector<std::unique_ptr<Udp>> _retired;
    bool _delivering = false;
    std::vector<std::shared_ptr<Tcp>> _tcp;
};

} // namespace DNS
