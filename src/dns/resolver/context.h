#pragma once
/*
 * The asynchronous stub resolver (namespace DNS).
 *
 * A `Context` lives on one event loop (a `DNS::Loop`, usually `DNS::LibEv` over
 * the thread's libev loop) and starts lookups by name and type or by address;
 * each reports once, through its `Handler`, from the loop and never from inside
 * the call that started it. Names are answered from the hosts file where it can,
 * expanded through the search list, sent over UDP with retries and a final
 * timeout, and retried over TCP when an answer was truncated; at most
 * `capacity` lookups are in flight.
 *
 * Owns: the shared core (sockets, queues, timer) and its configuration. Copies
 * share the core and must stay on the same loop and thread. Users must not
 * touch an operation after its final callback; a callback may destroy the
 * context, which then drops all pending lookups without calling them.
 *
 * The asynchronous stub resolver (namespace `DNS`): `Context` on one loop with its shared `Core` (queues ordered by
 * deadline, one timer, the in-flight limit), hosts-file, remote and search lookups, pools of UDP sockets and TCP
 * fallback connections, the `DNS::Loop` interface and its libev binding `LibEv`; wire messages (`Query` with
 * EDNS(0), `Response`, `Record` and the extractors, `FakeResponse`, `Reverse`); `ResolvConf`, `Hosts`, `Config`;
 * `DNS::Ip`; the query-identifier generator `randomids`, which draws from the system's generator.
 *
 * It links: libresolv, libev.
 */
#include "dns/resolver/bits.h"
#include "dns/resolver/callbacks.h"
#include "dns/resolver/config.h"
#include "dns/resolver/ip.h"
#include "dns/resolver/operation.h"

#include <cstddef>
#include <memory>

namespace DNS
{

class Core;
class Loop;
class ResolvConf;

class Context
{
public:
    /// With system true /etc/resolv.conf and /etc/hosts (their errors are thrown), else the defaults.
    Context(Loop *loop, bool system);
    Context(Loop *loop, const ResolvConf &conf);
    Context(Loop *loop, const std::shared_ptr<Config> &config);
    /// Shares the core; the configuration is a copy that may then differ.
    Context(const Context &other);
    Context &operator=(const Context &) = delete;
    virtual ~Context();

    void reset(bool system);

    /// Null when no query can be built (the name cannot be encoded, the type is outside 0..65535).
    Operation *query(const char *name, int type, const Bits &bits, Handler *handler);
    Operation *query(const Ip &ip, const Bits &bits, Handler *handler);
    Operation *query(const char *name, int type, const Bits &bits, Callbacks::Success success,
                     Callbacks::Failure failure);
    Operation *query(const Ip &ip, const Bits &bits, Callbacks::Success success, Callbacks::Failure failure);

    const Bits &bits() const { return _bits; }
    const std::shared_ptr<Config> &config() const { return _config; }

    // Settings; lookups already running share the configuration and see them too.
    void nameserver(const Ip &ip) { _config->addNameserver(ip); }
    void timeout(double seconds) { _config->timeout(seconds); }
    void interval(double seconds) { _config->interval(seconds); }
    void attempts(size_t count) { _config->attempts(count); }
    void rotate(bool rotate) { _config->rotate(rotate); }
    /// The in-flight limit of the shared core: at least 1, at most 32768.
    void capacity(size_t n);
    size_t capacity() const;
    /// Grows both UDP socket pools to n sockets that take queries at a time (each replaced after a few queries).
    void sockets(size_t n);
    /// SO_SNDBUF and SO_RCVBUF of every UDP socket, used when a socket is next opened.
    void buffersize(size_t size);

private:
    std::shared_ptr<Core> _core;
    std::shared_ptr<Config> _config;
    Bits _bits{BIT_RD};
};

} // namespace DNS
