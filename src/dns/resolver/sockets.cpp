#include "dns/resolver/sockets.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace DNS
{

Sockets::Sockets(Loop *loop, Handler *handler) : _loop(loop), _handler(handler)
{
    _udp.push_back(std::make_unique<Udp>(loop, this));
}

Sockets::~Sockets()
{
    // A delivery that is walking the connections keeps them alive past the pool (a
    // callback may destroy the context, and with it the loop binding): they must
    // not reach the loop afterwards.
    for (auto &tcp : _tcp)
        tcp->close();
}

void Sockets::sockets(size_t n)
{
    while (_udp.size() < n)
        _udp.push_back(std::make_unique<Udp>(_loop, this, _buffersize));
}

void Sockets::buffersize(size_t size)
{
    _buffersize = size;
    for (auto &udp : _udp)
        udp->buffersize(size);
}

void Sockets::replace(size_t index)
{
    std::unique_ptr<Udp> &slot = _udp[index];
    // Nobody waits on it: it opens again, on a new port, with a new count.
    if (slot->subscribers() == 0) return slot->reset();
    _retired.push_back(std::exchange(slot, std::make_unique<Udp>(_loop, this, _buffersize)));
    if (!_delivering) collect();
}

void Sockets::collect()
{
    // A retired socket closes itself when its last lookup leaves, and takes no new ones.
    _retired.erase(std::remove_if(_retired.begin(), _retired.end(), [](const auto &udp) { return !udp->valid(); }),
                   _retired.end());
}

Inbound *Sockets::datagram(const Ip &server, const Query &query)
{
    size_t chosen = _current;
    for (size_t index = 0; index < _udp.size(); ++index)
        if (_udp[index]->subscribers() == 0)
        {
            chosen = index;
            break;
        }
    if (_udp[chosen]->full()) replace(chosen);
    _current = chosen;
    return _udp[chosen]->send(server, query);
}

Connecting *Sockets::connect(const Ip &server, Connector *connector)
{
    // A lost or failed connection is never handed out again: a lookup that lost
    // its connection would be given the same dead one and burn its rounds.
    for (auto &tcp : _tcp)
        if (tcp->ip() == server && tcp->usable())
            if (Connecting *connecting = tcp->subscribe(connector)) return connecting;
    try
    {
        auto tcp = std::make_shared<Tcp>(_loop, server, this);
        _tcp.push_back(tcp);
        return tcp->subscribe(connector);
    }
    catch (const std::runtime_error &)
    {
        return nullptr;
    }
}

size_t Sockets::deliver(size_t max)
{
    Watcher self(this);
    size_t count = 0;
    // Callbacks may start lookups, which replace sockets: the replaced ones move
    // to the retired list, which only grows until the walk is over.
    bool outer = !_delivering;
    _delivering = true;
    auto walk = [&](std::vector<std::unique_ptr<Udp>> &sockets)
    {
        for (size_t index = 0; index < sockets.size() && count < max; ++index)
        {
            count += sockets[index]->process(max - count);
            if (!self.valid()) return false;
        }
        return true;
    };
    if (!walk(_udp) || !walk(_retired)) return count;
    if (outer)
    {
        _delivering = false;
        collect();
    }
    // Connections that a callback removes stay alive until the walk has passed them.
    std::vector<std::shared_ptr<Tcp>> snapshot = _tcp;
    for (auto &tcp : snapshot)
    {
        if (count >= max) return count;
        count += tcp->process(max - count);
        if (!self.valid()) return count;
    }
    return count;
}

bool Sockets::active() const
{
    for (const auto &udp : _udp)
        if (udp->active()) return true;
    for (const auto &udp : _retired)
        if (udp->active()) return true;
    for (const auto &tcp : _tcp)
        if (tcp->active()) return true;
    return false;
}

void Sockets::onActive(Socket *)
{
    _handler->onActive(this);
}

void Sockets::onUnused(Tcp *tcp)
{
    auto it = std::find_if(_tcp.begin(), _tcp.end(), [tcp](const auto &owned) { return owned.get() == tcp; });
    if (it == _tcp.end()) return;
    (*it)->close();
    _tcp.erase(it);
}

} // namespace DNS
