#include "web/sockets/spies.h"

#include "web/sockets/pool.h"
#include "web/sockets/spy.h"

#include <algorithm>
#include <utility>

namespace Web
{

/// Attaches the free spies that match, in registry order, keeping the order of the others. A spy that matches is
/// past its sleep and at the start of what it follows, so it wakes.
template <typename Match> void Spies::take(Pool &pool, double now, Match &&match)
{
    if (pool.count() == 0) return;
    Sockets &sockets = pool;
    std::lock_guard lock(sockets._lock);
    auto &free = sockets._spies;
    for (auto it = free.begin(); it != free.end();)
    {
        if (!match(**it))
        {
            ++it;
            continue;
        }
        (*it)->wakeup(now);
        _spies.push_back(*it);
        it = free.erase(it);
        sockets._count.fetch_sub(1, std::memory_order_relaxed);
    }
}

Spies::~Spies()
{
    for (Spy *spy : std::exchange(_spies, {}))
        spy->detach();
}

void Spies::update(Pool &pool, double now, const Norvander::Dns::IpAddress &sender,
                   const Norvander::Dns::IpAddress &receiver)
{
    take(pool, now, [&](const Spy &spy) { return spy.matchin(now, sender, receiver); });
}

void Spies::update(Pool &pool, double now, const Norvander::Dns::IpAddress &local,
                   const Norvander::Dns::IpAddress &remote, const Status::DomainGroup *group, const Status::Tags &tags,
                   bool reused)
{
    take(pool, now, [&](const Spy &spy) { return spy.matchout(now, local, remote, group, tags, reused); });
}

void Spies::send(const Events::Message &message)
{
    for (Spy *spy : _spies)
        spy->send(message);
}

void Spies::mime(const Events::Message &message)
{
    for (Spy *spy : _spies)
        if (spy->mime()) spy->send(message);
}

void Spies::render(const Events::Message &message)
{
    for (Spy *spy : _spies)
        if (spy->render()) spy->send(message);
}

bool Spies::wantmime() const
{
    return std::any_of(_spies.begin(), _spies.end(), [](const Spy *spy) { return spy->mime(); });
}

bool Spies::wantrender() const
{
    return std::any_of(_spies.begin(), _spies.end(), [](const Spy *spy) { return spy->render(); });
}

void Spies::sleep(double now)
{
    for (Spy *spy : _spies)
        spy->sleep(now);
}

void Spies::wakeup(double now)
{
    for (Spy *spy : _spies)
        spy->wakeup(now);
}

void Spies::detach()
{
    std::vector<Spy *> staying;
    for (Spy *spy : std::exchange(_spies, {}))
        if (spy->idle())
            staying.push_back(spy);
        else
            spy->detach();
    _spies = std::move(staying);
}

} // namespace Web
