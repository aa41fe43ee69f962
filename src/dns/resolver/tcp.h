#pragma once
#include "dns/resolver/ip.h"
#include "dns/resolver/loop.h"
#include "dns/resolver/processor.h"
#include "dns/resolver/query.h"
#include "dns/resolver/socket.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace DNS
{

/**
 * One TCP connection to a name server, shared by the lookups that fell back to
 * TCP at the same time. Outcomes (connected, failed, lost, answers) are handed
 * to lookups only in deliveries, which the core counts.
 */
class Tcp : public Socket, public Monitor, public Connecting
{
public:
    class Handler : public Socket::Handler
    {
    public:
        /// Nobody uses the connection any more; the pool destroys it.
        virtual void onUnused(Tcp *tcp) = 0;
    };

    enum State
    {
        connecting = 0,
        failed = 1,
        connected = 2,
        lost = 3,
    };

    /// Starts connecting; throws "failed to create socket" or "failed to connect".
    Tcp(Loop *loop, const Ip &server, Handler *handler);
    Tcp(const Tcp &) = delete;
    Tcp &operator=(const Tcp &) = delete;
    virtual ~Tcp();

    const Ip &ip() const { return _server; }
    State state() const { return _state; }
    /// Whether a lookup can still get answers through it (not failed, not lost,
    /// and no write to it has failed).
    bool usable() const { return !_broken && (_state == connecting || _state == connected); }

    Connecting *subscribe(Connector *connector);
    void unsubscribe(Connector *connector) override;
    Inbound *send(const Query &query);

    /// Leaves the loop and closes the socket: for a pool that goes while a delivery still holds the connection.
    void close();

    void notify() override;
    void reset() override;
    size_t process(size_t max) override;
    void onReceivedId(uint16_t id) override;
    bool active() const override;

private:
    bool write(const Query &query);
    void fail(State state);
    void upgrade();
    void read();
    Handler *handler() const { return static_cast<Handler *>(_handler); }

    Loop *_loop;
    Ip _server;
    int _fd = -1;
    unsigned char _prefix[2] = {};
    std::vector<unsigned char> _message;
    size_t _read = 0;
    void *_watcher = nullptr;
    State _state = connecting;
    // A peer that reset the connection is noticed by a failing write before the
    // read side reports it; answers already received may still be read.
    bool _broken = false;
    std::set<uint16_t> _outstanding;
    std::multimap<uint16_t, Query> _held;
    std::deque<Connector *> _connectors;
};

} // namespace DNS
