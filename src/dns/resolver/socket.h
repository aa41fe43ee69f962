#pragma once
#include "dns/resolver/inbound.h"
#include "dns/resolver/watchable.h"

#include <deque>
#include <utility>
#include <vector>

namespace DNS
{

/// A socket with the messages it received and not yet handed to lookups.
class Socket : public Inbound, public Watchable
{
public:
    /// The owner of sockets (their pool); told when one holds messages to deliver.
    class Handler : public Watchable
    {
    public:
        virtual void onActive(Socket *socket) = 0;
    };

    explicit Socket(Handler *handler) : _handler(handler) {}

    virtual void onReceivedId(uint16_t) {}
    /// Delivers received messages until max lookups reported; returns how many did.
    virtual size_t process(size_t max);
    virtual bool active() const { return !_received.empty(); }

protected:
    /// Keeps a message for the next delivery and tells the pool.
    void received(const Ip &server, std::vector<unsigned char> &&bytes);

    Handler *_handler;
    std::deque<std::pair<Ip, std::vector<unsigned char>>> _received;
};

} // namespace DNS
