#pragma once
/*
 * SpamAssassin: the client of a spamd server, speaking SPAMC/1.2.
 *
 * A `Client` knows one server address and port and lives on one event loop:
 * every operation opens a connection of its own, sends the message unbuffered
 * and uncopied followed by a half-close, and reports the parsed answer to a
 * `Handler` from that loop, once. Requests own and free themselves; the client
 * keeps no list of them, so it may be destroyed while they run.
 *
 * Used only on the loop's thread. The constructors block that thread (the host
 * lookup, and a probe connection of up to 10 seconds). Callers must keep the
 * message bytes alive and unchanged, and the handler alive, until the callback.
 *
 * The spamd client (namespace `Norvander::SpamAssassin`) on one loop, no locks: `Client` (address and port, by
 * literal or by a host's first A, then AAAA, address through a private blocking `Dns::Context`; a probe connection
 * on a private loop, `Daemon`, proves the server at construction), its five operations `check`, `report`, `ham`,
 * `spam`, `remove`, each a self-owned `Request` (`CheckRequest`, `ReportRequest`, `HamRequest`, `SpamRequest`,
 * `RemoveRequest`: SPAMC/1.2 header built once per kind, the caller's message written unbuffered and uncopied, then
 * a half-close; the answer collected until spamd closes and parsed into one `Handler` callback; a connect failure,
 * or no answer within the client's `limit` (120 s unless set) after connecting, is an `onError`), and
 * `ErrorRequest`, which reports a connect that could not start on the loop's next turn.
 *
 * It links: network, dns, foundation_event.
 */
#include "dns/ipaddress.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::SpamAssassin
{

class Handler;

class Client
{
public:
    /// How long a connected request may wait for spamd's complete answer, in seconds, unless set otherwise.
    static constexpr double defaultLimit = 120.0;

    /// The server at 127.0.0.1, port 783.
    explicit Client(Event::Loop *loop);
    /**
     * Resolves the host through the system's resolver configuration (a literal
     * address as it is, else the first A, then AAAA, address). Throws
     * std::runtime_error when the host has no address or the server cannot be
     * reached.
     */
    Client(Event::Loop *loop, const char *host, uint16_t port);
    /// Throws std::runtime_error when a probe connection to the server does not succeed within 10 seconds.
    Client(Event::Loop *loop, const Dns::IpAddress &address, uint16_t port);
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    virtual ~Client() = default;

    /// Answer through onChecked or onError.
    void check(const char *data, size_t size, Handler *handler);
    /// Answer through onReported or onError.
    void report(const char *data, size_t size, Handler *handler);
    /// Learns the message as ham; answer through onHammed or onError.
    void ham(const char *data, size_t size, Handler *handler);
    /// Learns the message as spam; answer through onSpammed or onError.
    void spam(const char *data, size_t size, Handler *handler);
    /// Forgets what was learnt from the message; answer through onRemoved or onError.
    void remove(const char *data, size_t size, Handler *handler);

    /// Applies to requests started from now on; a stalled server is given up after this many seconds.
    void limit(double seconds) { _limit = seconds; }
    double limit() const { return _limit; }

    Event::Loop *loop() const { return _loop; }
    const Dns::IpAddress &address() const { return _address; }
    uint16_t port() const { return _port; }

private:
    template <typename Kind> void start(const char *data, size_t size, Handler *handler);

    Event::Loop *_loop;
    Dns::IpAddress _address;
    uint16_t _port;
    double _limit = defaultLimit;
};

} // namespace Norvander::SpamAssassin
