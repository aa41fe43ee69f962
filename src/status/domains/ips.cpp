/*
 * Owns the remote addresses in an ordered map, makes them on demand, and fans events, pauses and
 * catch-ups out to them. Cleanup shares the map through a cursor that survives between calls.
 */
#include "status/domains/ips.h"
#include "status/domains/ip.h"

#include <algorithm>

namespace Status
{

Ips::Ips(DomainRoot *root) : _root(root) {}

Ips::~Ips() = default;

void Ips::notify(const Events::Message &message) const
{
    for (const auto &[address, ip] : _ips)
        ip.notify(message);
}

void Ips::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto &[address, ip] : _ips)
        ip.notify(tag, message);
}

bool Ips::monitored(bool tagged) const
{
    return std::any_of(_ips.begin(), _ips.end(),
                       [tagged](const auto &entry) { return entry.second.monitored(tagged); });
}

Ip *Ips::get(const Norvander::Dns::IpAddress &address)
{
    // Builds the object inside the map node, and only when the address is absent, so a repeated
    // call neither starts a second lookup nor moves the object.
    return &_ips.try_emplace(address, _root, address).first->second;
}

size_t Ips::cleanup(unsigned long max)
{
    // Fixed before anything is erased: no IP is examined twice in one call, and an empty map gives
    // no steps, so the cursor below is never read at the end.
    size_t steps = std::min<size_t>(max, _ips.size());
    size_t removed = 0;
    for (size_t step = 0; step < steps; ++step)
    {
        if (_position == _ips.end()) _position = _ips.begin();
        if (_position->second.used())
            ++_position;
        else
        {
            _position = _ips.erase(_position);
            ++removed;
        }
    }
    return removed;
}

void Ips::refresh(const Local::Pauses &pauses)
{
    for (auto &[address, ip] : _ips)
        ip.refresh(pauses);
}

void Ips::catchup(const Watcher *watcher) const
{
    for (const auto &[address, ip] : _ips)
        ip.catchup(watcher);
}

void Ips::catchup(const Watcher *watcher, const Tag &tag) const
{
    for (const auto &[address, ip] : _ips)
        ip.catchup(watcher, tag);
}

size_t Ips::operator()(const std::function<void(Ip &ip)> &callback)
{
    for (auto &[address, ip] : _ips)
        callback(ip);
    return _ips.size();
}

size_t Ips::operator()(const std::function<void(const Ip &ip)> &callback) const
{
    for (const auto &[address, ip] : _ips)
        callback(ip);
    return _ips.size();
}

} // namespace Status
