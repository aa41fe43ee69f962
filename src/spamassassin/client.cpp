/*
 * Proves at construction that the daemon accepts a connection, then turns each operation into a
 * request object of its own. The other constructors delegate to the one that takes an address,
 * which runs the probe and throws if it fails. The operations share start(), which gets the
 * request class as its template argument.
 */
#include "spamassassin/client.h"

#include "dns/context.h"
#include "dns/ipaddresses.h"
#include "foundation/event/loop.h"
#include "network/tcphandler.h"
#include "network/tcpsocket.h"
#include "spamassassin/request.h"

#include <ev.h>

#include <stdexcept>
#include <string>

namespace Norvander::SpamAssassin
{

/// The start-up probe: one connection that is closed as soon as it stands.
class Daemon : public Network::TcpHandler
{
public:
    void onConnected(Network::TcpSocket *socket) override
    {
        connected = true;
        // With its socket closed the private loop has nothing left to watch, so ev_run() returns.
        socket->close();
    }

    bool connected = false;
};

namespace
{

Dns::IpAddress resolve(const char *host)
{
    const std::string prefix = std::string("failed to initialize spamassassin: could not resolve ") + host + ": ";
    Dns::IpAddresses addresses;
    try
    {
        Dns::Context context;
        addresses = Dns::IpAddresses(context, host, 0);
    }
    catch (const std::exception &failure)
    {
        // Rethrown with the host in front, so that the message names what could not be resolved.
        throw std::runtime_error(prefix + failure.what());
    }
    if (addresses.empty()) throw std::runtime_error(prefix + "no address found");
    return addresses[0];
}
} // namespace

Client::Client(Event::Loop *loop) : Client(loop, Dns::IpAddress("127.0.0.1"), 783) {}

Client::Client(Event::Loop *loop, const char *host, uint16_t port) : Client(loop, resolve(host), port) {}

Client::Client(Event::Loop *loop, const Dns::IpAddress &address, uint16_t port)
    : _loop(loop), _address(address), _port(port)
{
    // Declared outside the block so that it outlives the socket that reports to it and can be read
    // after the probe.
    Daemon daemon;
    {
        // a private loop, so that the probe runs none of the caller's watchers
        Event::ThreadLoop probe;
        Network::TcpSocket socket(&probe, &daemon);
        if (socket.connect(_address, _port, 10.0)) ev_run(probe.loop(), 0);
    }
    if (!daemon.connected)
        throw std::runtime_error("failed to initialize spamassassin: could not connect to spamassassin daemon");
}

// A request constructor throws std::runtime_error when its connect cannot start; the language then
// frees the half-built object, and an ErrorRequest brings the message to the handler from the loop
// instead. Other exceptions reach the caller.
template <typename Kind> void Client::start(const char *data, size_t size, Handler *handler)
{
    try
    {
        new Kind(this, data, size, handler);
    }
    catch (const std::runtime_error &failure)
    {
        new ErrorRequest(this, failure.what(), handler);
    }
}

void Client::check(const char *data, size_t size, Handler *handler)
{
    start<CheckRequest>(data, size, handler);
}

void Client::report(const char *data, size_t size, Handler *handler)
{
    start<ReportRequest>(data, size, handler);
}

void Client::ham(const char *data, size_t size, Handler *handler)
{
    start<HamRequest>(data, size, handler);
}

void Client::spam(const char *data, size_t size, Handler *handler)
{
    start<SpamRequest>(data, size, handler);
}

void Client::remove(const char *data, size_t size, Handler *handler)
{
    start<RemoveRequest>(data, size, handler);
}

} // namespace Norvander::SpamAssassin
