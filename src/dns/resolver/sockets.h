#pragma once
#include "dns/resolver/tcp.h"
#include "dns/resolver/udp.h"

#include <list>
#include <memory>
#include <vector>

namespace DNS
{

/// The UDP sockets and TCP connections of one address family.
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

    /// Grows the pool to n UDP sockets; never shrinks it.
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
    Loop *_loop;
    Handler *_handler;
    std::list<Udp> _udp;
    std::list<Udp>::iterator _current;
    std::vector<std::shared_ptr<Tcp>> _tcp;
};

} // namespace DNS
