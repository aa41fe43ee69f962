// A pool, until the pools land: the default pool, with the MTAs added to it and its pairs made on demand.
#include "status/pool.h"
#include "database/snapshot.h"
#include "rabbitmq/temporary.h"
#include "status/root.h"
#include "status/mta.h"

#include <algorithm>

namespace Status
{

Pool::Pool(Root *root)
    : Watchable(root->loop()), _root(root), _id(0), _name("default"), _paused(*root->snapshot()->pauses()),
      _parking(root->connection(), root, "from:default", 0)
{
}

Pool::~Pool() = default;

void Pool::onConnected(Watcher *) {}
void Pool::onConnected(Watcher *, const Tag &) {}
void Pool::onOutdated(Watcher *, long, bool) {}
void Pool::onOutdated(Watcher *, const Tag &, long, bool) {}

size_t Pool::mtas(const std::function<void(Mta &)> &callback)
{
    size_t count = 0;
    for (Mta *mta : _mtas)
        if (mta->available())
        {
            callback(*mta);
            ++count;
        }
    return count;
}

size_t Pool::mtas() const
{
    return static_cast<size_t>(std::count_if(_mtas.begin(), _mtas.end(), [](const Mta *mta) { return mta->available(); }));
}

void Pool::add(Mta *mta)
{
    _mtas.push_back(mta);
    for (auto &[group, pair] : _domaingroups.map())
        pair.update(this);
}

void Pool::remove(Mta *mta)
{
    std::erase(_mtas, mta);
    for (auto &[group, pair] : _domaingroups.map())
        pair.update(this);
}

PoolIp *Pool::ip(Ip *ip)
{
    return &_ips.map().try_emplace(ip, _root, this, ip).first->second;
}

PoolDomainGroup *Pool::domaingroup(DomainGroup *group)
{
    return &_domaingroups.map().try_emplace(group, _root, this, group).first->second;
}

} // namespace Status
