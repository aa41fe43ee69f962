/*
 * Accepts connections on plain and secure listeners and stops accepting while the connection count
 * is at its maximum. onConnect counts each new connection and pauses the listeners when the limit
 * is reached. Tally::decrement, callable from other threads, wakes the loop through the
 * SyncWatcher, and onSynchronize resumes the listeners there. While secure listeners exist, the
 * server itself is the handler of plain connections and redirects fetches to https.
 */
#include "httpd/server.h"

#include "foundation/event/loop.h"
#include "httpd/connection.h"
#include "httpd/descriptions.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "network/proxyheader.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"
#include "openssl/sslcontext.h"

#include <ev.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace Norvander::Httpd
{

Server::Server(Event::Loop *loop, OpenSSL::SslContext *context, Httpd::Handler *handler, int64_t maxConnections,
               size_t threads)
    : _loop(loop), _context(context), _handler(handler), _tally(std::make_shared<Tally>(maxConnections)),
      _wakeup(loop, this), _workers(threads), _blocking(threads, "httpd-database")
{
    _tally->_wakeup = &_wakeup;
    // An idle server must not keep its loop running.
    ev_unref(loop->loop());
}

Server::~Server()
{
    _plain.clear();
    _secure.clear();
    // Gives back the reference dropped in the constructor, before the watcher is stopped.
    ev_ref(_loop->loop());
    {
        // Under the lock, a decrement on another thread either finishes its wake-up first or finds
        // null; the watcher is stopped only afterwards.
        std::lock_guard lock(_tally->_mutex);
        _tally->_wakeup = nullptr;
    }
    _wakeup.stop();
}

bool Server::listen(const Dns::IpAddress &address, uint16_t port, bool secure)
{
    if (secure && (!_context || !_context->context())) return false;
    auto socket = std::make_unique<Network::TcpSocket>(_loop, static_cast<Network::TcpHandler *>(this));
    if (!socket->listen(address, port, false)) return false;
    // A listener added during a pause must not accept either; resume() starts it with the others.
    if (_paused) socket->detach();
    (secure ? _secure : _plain).push_back(std::move(socket));
    return true;
}

uint16_t Server::port(bool secure) const
{
    uint16_t result = 0;
    for (const auto &socket : secure ? _secure : _plain)
    {
        result = Network::SocketAddress(socket.get()).port();
        // The standard port wins; otherwise the last listener's port is given, or 0 without
        // listeners.
        if (result == (secure ? 443 : 80)) return result;
    }
    return result;
}

void Server::close()
{
    _plain.clear();
    _secure.clear();
}

void Tally::decrement()
{
    int64_t before = _count.fetch_sub(1);
    int64_t maximum = _maximum.load();
    // With a maximum of 100, a fall from 100 to 99 wakes the loop, and one from 99 to 98 does not.
    if (maximum <= 0 || before < maximum) return;
    std::lock_guard lock(_mutex);
    if (_wakeup != nullptr) _wakeup->synchronize();
}

bool Server::proxied(const Dns::IpAddress &address) const
{
    return Network::ProxyHeader::trusted(_proxies, address);
}

void Server::maxConnections(int64_t maximum)
{
    _tally->_maximum = maximum;
    // A raised maximum, or 0, can resume at once; a lowered one closes nothing and pauses at the
    // next accept.
    if (_paused) onSynchronize();
}

void Server::pause()
{
    _paused = true;
    for (auto &socket : _plain)
        socket->detach();
    for (auto &socket : _secure)
        socket->detach();
}

void Server::resume()
{
    _paused = false;
    for (auto &socket : _plain)
        socket->resume();
    for (auto &socket : _secure)
        socket->resume();
}

void Server::onSynchronize()
{
    int64_t maximum = _tally->_maximum.load();
    // Checked again here, since a wake-up can also come with the count still at the maximum, as
    // after 101 to 100.
    if (maximum > 0 && _tally->_count.load() >= maximum) return;
    if (_paused) resume();
}

void Server::onConnect(Network::TcpSocket *listener)
{
    bool secure = false;
    for (const auto &socket : _secure)
        if (socket.get() == listener) secure = true;
    Httpd::Handler *handler = _secure.empty() || secure ? _handler : static_cast<Httpd::Handler *>(this);
    try
    {
        new Connection(this, _loop, listener, secure ? _context : nullptr, handler);
    }
    catch (const std::runtime_error &)
    {
        return;
    }
    // Counted only after the constructor succeeded, so a failed accept leaves the tally as it was.
    int64_t count = ++_tally->_count;
    int64_t maximum = _tally->_maximum.load();
    if (maximum > 0 && count >= maximum) pause();
}

Pending *Server::onFetch(Connection *connection, const Header &header)
{
    const char *host = header.get("host");
    if (!host)
    {
        connection->close(Features(header), 404, "");
        return nullptr;
    }
    // The host part alone: a bracketed address keeps its colons, and a value that is no host name
    // (a path, user info, odd bytes) must not pick the target of the redirect.
    size_t length = strlen(host);
    // "example.org:8080" gives 11 and "[::1]:80" gives 5 with its bracket; an unclosed "[::1"
    // gives 5 against a length of 4 and is refused below.
    size_t end = host[0] == '[' ? strcspn(host, "]") + 1 : strcspn(host, ":");
    bool valid = end > 0 && end <= length && (host[0] != '[' || end > 2);
    for (size_t i = 0; valid && i < end; ++i)
        valid = host[0] == '[' ? i == 0 || i + 1 == end || isxdigit(static_cast<unsigned char>(host[i])) ||
                                     host[i] == ':' || host[i] == '.'
                               : isalnum(static_cast<unsigned char>(host[i])) || strchr("-._~%", host[i]);
    // What follows the host must be a colon and then digits to the end; an empty port passes, and
    // the port itself is not used.
    if (valid && end < length) valid = host[end] == ':' && strspn(host + end + 1, "0123456789") == length - end - 1;
    if (!valid)
    {
        connection->close(Features(header), 400, "bad request");
        return nullptr;
    }
    std::string location = "https://";
    location.append(host, end);
    uint16_t secure = port(true);
    if (secure != 443)
    {
        char text[8];
        int length = snprintf(text, sizeof text, ":%u", static_cast<unsigned>(secure));
        location.append(text, static_cast<size_t>(length));
    }
    location.append(header.resource().target, header.resource().length);
    connection->result(header.version().major, header.version().minor, 301);
    Timestamp date(static_cast<double>(time(nullptr)));
    connection->header("date", 4, date.c_str(), date.size());
    connection->header("connection", "close");
    connection->header("content-length", "0");
    connection->header("cache-control", "no-cache");
    connection->header("location", 8, location.data(), location.size());
    connection->buffer("\r\n", 2);
    connection->flush();
    connection->close();
    return nullptr;
}

Collector *Server::onHeader(Connection *, const Header &)
{
    return nullptr;
}

Endpoint *Server::onConnect(Connection *, const Header &)
{
    return nullptr;
}

} // namespace Norvander::Httpd
