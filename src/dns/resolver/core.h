#pragma once
#include "dns/resolver/loop.h"
#include "dns/resolver/sockets.h"
#include "dns/resolver/watchable.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <set>

namespace DNS
{

class Bits;
class Config;
class Handler;
class Lookup;
class Operation;
class SearchLookup;

/**
 * The scheduler shared by copies of a context: the socket pools, the queues of
 * lookups, one timer, and the limit of lookups in flight.
 */
class Core : public Timer, public Watchable, public Sockets::Handler
{
public:
    explicit Core(Loop *loop);
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;
    virtual ~Core();

    void expire() override;
    void onActive(Sockets *sockets) override;

    /// A search, hosts-file or remote lookup; null when no query can be built.
    Operation *query(const std::shared_ptr<Config> &config, const char *name, int type, const Bits &bits,
                     DNS::Handler *handler);
    Operation *query(const std::shared_ptr<Config> &config, const Ip &ip, const Bits &bits, DNS::Handler *handler);

    void add(const std::shared_ptr<Lookup> &lookup);
    void cancel(const Lookup *lookup);
    /// A queued lookup whose deadline moved later (it went over to TCP) takes its new place.
    void postpone(const Lookup *lookup);
    void capacity(size_t n);
    size_t capacity() const { return _capacity; }
    size_t inflight() const { return _inflight; }

    Inbound *datagram(const Ip &server, const Query &query);
    Connecting *connect(const Ip &server, Connector *connector);

    void sockets(size_t n);
    void buffersize(size_t size);

    /// Search lookups leave the core's list before their final callback.
    void forget(SearchLookup *search) { _searches.erase(search); }

private:
    bool searchable(const Config &config, const char *name, DNS::Handler *handler) const;
    void timer(double delay);
    void reschedule(double now) { timer(delay(now)); }
    double delay(double now) const;
    bool process(Watcher &watcher, std::shared_ptr<Lookup> lookup, double now);
    void proceed(Watcher &watcher, double now);
    /// Inserts by deadline; true when the lookup became the front.
    bool enqueue(std::deque<std::shared_ptr<Lookup>> &queue, const std::shared_ptr<Lookup> &lookup, double now);

    Loop *_loop;
    Sockets _ipv4;
    Sockets _ipv6;
    std::deque<std::shared_ptr<Lookup>> _scheduled;
    std::deque<std::shared_ptr<Lookup>> _waiting;
    std::deque<std::shared_ptr<Lookup>> _ready;
    void *_timer = nullptr;
    bool _immediate = false;
    size_t _capacity = 1024;
    size_t _budget = 64;
    size_t _inflight = 0;
    std::set<SearchLookup *> _searches;
};

} // namespace DNS
