/*
 * Keeps the lookups waiting on a socket in a set ordered by identifier, then server, then
 * processor, so those sharing an identifier and server sit next to each other. Searches jump to
 * the start of such a run with a null processor, which relies on null ordering before other
 * pointers. Removing a subscription calls reset when the set is empty afterwards.
 */
#include "dns/resolver/inbound.h"

#include <functional>
#include <iterator>

namespace DNS
{

bool Inbound::Subscription::operator<(const Subscription &other) const
{
    if (id != other.id) return id < other.id;
    if (int compared = server.compare(other.server)) return compared < 0;
    return std::less<Processor *>()(processor, other.processor);
}

void Inbound::subscribe(Processor *processor, const Ip &server, uint16_t id)
{
    _subscriptions.insert({id, server, processor});
}

void Inbound::unsubscribe(Processor *processor, const Ip &server, uint16_t id)
{
    _subscriptions.erase({id, server, processor});
    if (_subscriptions.empty()) reset();
}

// Returns a copy, so the set may change while a caller walks the result; subscribed tells whether
// a listed processor still waits.
std::vector<Processor *> Inbound::waiting(uint16_t id, const Ip &server) const
{
    std::vector<Processor *> result;
    for (auto it = _subscriptions.lower_bound({id, server, nullptr});
         it != _subscriptions.end() && it->id == id && it->server == server; ++it)
        result.push_back(it->processor);
    return result;
}

Processor *Inbound::single(uint16_t id, const Ip &server) const
{
    auto it = _subscriptions.lower_bound({id, server, nullptr});
    if (it == _subscriptions.end() || it->id != id || it->server != server) return nullptr;
    auto next = std::next(it);
    if (next != _subscriptions.end() && next->id == id && next->server == server) return nullptr;
    return it->processor;
}

bool Inbound::subscribed(Processor *processor, const Ip &server, uint16_t id) const
{
    return _subscriptions.count({id, server, processor}) != 0;
}

} // namespace DNS
