#include "dns/resolver/sockets.h"

#include <algorithm>
#include <stdexcept>

namespace DNS
{

Sockets::Sockets(Loop *loop, Handler *handler) : _loop(loop), _handler(handler)
{
    _udp.emplace_back(loop, this);
    _current = _udp.begin();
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
        _udp.emplace_back(_loop, this).buffersize(_udp.front().buffersize());
}

void Sockets::buffersize(size_t size)
{
    for (auto &udp : _udp)
        udp.buffersize(size);
}

Inbound *Sockets::datagram(const Ip &server, const Query &query)
{
    for (auto it = _udp.begin(); it != _udp.end(); ++it)
        if (it->subscribers() == 0)
        {
            _current = it;
            break;
        }
    return _current->send(server, query);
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
    for (auto &udp : _udp)
    {
        if (count >= max) return count;
        count += udp.process(max - count);
        if (!self.valid()) return count;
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
        if (udp.active()) return true;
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
