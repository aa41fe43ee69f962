/*
 * Carries DNS queries over one non-blocking connection, with _state deciding what each step may
 * do. The loop calls notify(), which completes the connect in upgrade() and afterwards assembles
 * messages in read(). Neither calls a lookup: they record the outcome and wake the pool through
 * onActive(). process() later tells the waiting connectors, then delivers answers, then reports a
 * loss. When no connector or subscription is left, reset() offers the connection to the pool for
 * removal.
 */
#include "dns/resolver/tcp.h"

#include "dns/resolver/constants.h"
#include "dns/resolver/fcntlflags.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DNS
{

Tcp::Tcp(Loop *loop, const Ip &server, Handler *handler) : Socket(handler), _loop(loop), _server(server)
{
    int family = server.version() == 6 ? AF_INET6 : AF_INET;
    _fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_fd < 0) throw std::runtime_error("failed to create socket");
    int one = 1;
    setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_storage storage;
    socklen_t length = socketaddress(server, NameServerPort, storage);
    // EINPROGRESS is the normal result here, and upgrade() learns the outcome later. The
    // destructor does not run when a constructor throws, so the descriptor is closed by hand.
    if (::connect(_fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 && errno != EINPROGRESS && errno != EAGAIN)
    {
        ::close(_fd);
        throw std::runtime_error("failed to connect");
    }
    _watcher = _loop->add(_fd, 2, this);
}

Tcp::~Tcp()
{
    close();
}

void Tcp::close()
{
    // The watcher leaves the loop while the descriptor is still open. Both fields are cleared, so
    // the destructor can call this again after the pool has.
    if (_watcher != nullptr) _loop->remove(_watcher, _fd, this);
    _watcher = nullptr;
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

Connecting *Tcp::subscribe(Connector *connector)
{
    if (_state == failed) return nullptr;
    _connectors.push_back(connector);
    // Once connecting is over, upgrade() will not wake the pool for this connector, so the first
    // one to queue does it here.
    if (_state != connecting && _connectors.size() == 1) _handler->onActive(this);
    return this;
}

void Tcp::unsubscribe(Connector *connector)
{
    _connectors.erase(std::remove(_connectors.begin(), _connectors.end(), connector), _connectors.end());
    // Comes last, because the object may be gone afterwards.
    reset();
}

void Tcp::reset()
{
    // May destroy this connection.
    if (_subscriptions.empty() && _connectors.empty()) handler()->onUnused(this);
}

Inbound *Tcp::send(const Query &query)
{
    // Identifiers are not unique: a second query with an outstanding identifier
    // waits until the first is answered, so that answers cannot be confused.
    if (_outstanding.count(query.id()) != 0)
    {
        // Reported like a sent query; onReceivedId() writes it once the identifier is free.
        _held.emplace(query.id(), query);
        return this;
    }
    if (!write(query)) return nullptr;
    _outstanding.insert(query.id());
    return this;
}

bool Tcp::write(const Query &query)
{
    if (_state != connected || _broken) return false;
    try
    {
        Blocking blocking(_fd);
        // DNS over TCP puts the length before each message, high byte first: 300 bytes give 0x01
        // 0x2c.
        unsigned char prefix[2] = {static_cast<unsigned char>(query.size() >> 8),
                                   static_cast<unsigned char>(query.size())};
        // MSG_MORE lets the prefix travel with the message, and MSG_NOSIGNAL turns a closed peer
        // into an error instead of SIGPIPE.
        if (::send(_fd, prefix, 2, MSG_NOSIGNAL | MSG_MORE) == 2 &&
            ::send(_fd, query.data(), query.size(), MSG_NOSIGNAL) >= ssize_t(query.size()))
            return true;
    }
    catch (const std::runtime_error &)
    {
    }
    // After a partial send the peer could no longer tell where a message starts, so nothing more
    // is written.
    _broken = true;
    return false;
}

void Tcp::fail(State state)
{
    // Stops further notify() calls; the descriptor itself stays open until close().
    if (_watcher != nullptr) _loop->remove(_watcher, _fd, this);
    _watcher = nullptr;
    _state = state;
    _handler->onActive(this);
}

void Tcp::notify()
{
    if (_state == connecting)
        upgrade();
    else
        read();
}

void Tcp::upgrade()
{
    int error = 0;
    socklen_t length = sizeof error;
    // The result of a non-blocking connect is read from SO_ERROR.
    if (getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return fail(failed);
    _state = connected;
    _watcher = _loop->update(_watcher, _fd, 1, this);
    // The waiting lookups get the connection in the next delivery, where what
    // they report is counted by the core.
    if (!_connectors.empty()) _handler->onActive(this);
}

void Tcp::read()
{
    // _read counts prefix and body together and survives between calls: a message of 300 bytes is
    // complete at 302.
    if (_read < 2)
    {
        ssize_t size = recv(_fd, _prefix + _read, 2 - _read, MSG_DONTWAIT);
        if (size < 0 && errno == EAGAIN) return;
        if (size <= 0) return fail(lost);
        _read += size_t(size);
        if (_read < 2) return;
        _message.assign(size_t(_prefix[0] << 8 | _prefix[1]), 0);
    }
    size_t done = _read - 2;
    // An empty message skips the recv, whose 0 for zero bytes would be taken for a closed peer.
    if (done < _message.size())
    {
        ssize_t size = recv(_fd, _message.data() + done, _message.size() - done, MSG_DONTWAIT);
        if (size < 0 && errno == EAGAIN) return;
        if (size <= 0) return fail(lost);
        _read += size_t(size);
        if (_read - 2 < _message.size()) return;
    }
    _read = 0;
    received(_server, std::move(_message));
    _message.clear();
}

// Socket::process() calls this for each parsed message before a lookup sees it, which frees the
// identifier or passes it to a held query.
void Tcp::onReceivedId(uint16_t id)
{
    if (_state != connected) return;
    auto held = _held.find(id);
    if (held == _held.end())
    {
        _outstanding.erase(id);
        return;
    }
    // Copied, since the erase destroys the stored one. The identifier stays in _outstanding, now
    // on behalf of this query.
    Query query = held->second;
    _held.erase(held);
    // The held lookup is subscribed already: as a loss it asks again elsewhere.
    if (!write(query)) fail(lost);
}

bool Tcp::active() const
{
    if (Socket::active()) return true;
    if (_state != connecting && !_connectors.empty()) return true;
    // A loss keeps the connection active until each subscribed lookup has been told.
    return _state == lost && !_subscriptions.empty();
}

size_t Tcp::process(size_t max)
{
    Watcher self(this), pool(_handler);
    size_t count = 0;
    while (count < max && !_connectors.empty() && _state != connecting)
    {
        Connector *connector = _connectors.front();
        // Removed before the call, because the callback may destroy this connection or change the
        // queue.
        _connectors.pop_front();
        if (_state == failed ? connector->onFailure(_server) : connector->onConnected(_server, this)) ++count;
        if (!self.valid() || !pool.valid()) return count;
    }
    // Answers already received go out before any loss is reported. If max is reached here the loop
    // below does not run, so leftover answers still come first next time.
    if (count < max) count += Socket::process(max - count);
    if (!self.valid() || !pool.valid()) return count;
    while (count < max && _state == lost && !_subscriptions.empty())
    {
        Processor *processor = _subscriptions.begin()->processor;
        _subscriptions.erase(_subscriptions.begin());
        if (processor->onLost(_server)) ++count;
        if (!self.valid() || !pool.valid()) return count;
    }
    reset();
    return count;
}

} // namespace DNS
