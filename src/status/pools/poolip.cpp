#include "status/pools/poolip.h"

#include "database/snapshot.h"
#include "local/pauses.h"
#include "status/counters/context.h"
#include "status/domains/ip.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaip.h"
#include "status/pools/pool.h"
#include "status/pools/poolwatchers.h"
#include "status/queues/paused.h"

#include <algorithm>

namespace Status
{

PoolIp::PoolIp(Context *context, Pool *pool, Ip *ip)
    : Watchable(context->loop()), _context(context), _pool(pool), _ip(ip),
      _paused(*context->snapshot()->pauses(), static_cast<int>(pool->id()), ip->address())
{
    ip->poolips().push_back(this);
}

PoolIp::~PoolIp()
{
    auto &list = _ip->poolips();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

size_t PoolIp::mtaips(const std::function<void(MtaIp &)> &callback)
{
    size_t count = 0;
    // an MTA that is no longer available still holds its connections towards the IP
    for (Mta *mta : _pool->assigned())
    {
        auto found = mta->ips().map().find(_ip);
        if (found == mta->ips().map().end()) continue;
        callback(found->second);
        ++count;
    }
    return count;
}

size_t PoolIp::mtaips(const std::function<void(const MtaIp &)> &callback) const
{
    size_t count = 0;
    for (const Mta *mta : _pool->assigned())
    {
        auto found = mta->ips().map().find(_ip);
        if (found == mta->ips().map().end()) continue;
        callback(found->second);
        ++count;
    }
    return count;
}

void PoolIp::release()
{
    mtaips([](MtaIp &mtaip) { mtaip.release(); });
}

void PoolIp::release(const Tag &tag)
{
    mtaips([&tag](MtaIp &mtaip) { mtaip.release(tag); });
}

void PoolIp::refresh(const Local::Pauses &pauses)
{
    renew<PoolIpWatchers>(_paused, Paused(pauses, static_cast<int>(_pool->id()), _ip->address()), _context, this);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
    if (paused(true)) release();
}

void PoolIp::onConnected(Watcher *watcher)
{
    mtaips([watcher](MtaIp &mtaip) { mtaip.catchup(watcher); });
    catchup(watcher);
    _ip->catchup(watcher);
    _pool->catchup(watcher, false);
    _context->catchup(watcher);
}

void PoolIp::onConnected(Watcher *watcher, const Tag &tag)
{
    mtaips([watcher, &tag](MtaIp &mtaip) { mtaip.catchup(watcher, tag); });
    catchup(watcher, tag);
    _ip->catchup(watcher, tag);
    _pool->catchup(watcher, tag, false);
    _context->catchup(watcher, tag);
}

void PoolIp::identify(Events::Identity &identity) const
{
    identity.pool(pool()->id());
    identity.ip(ip()->address());
}

void PoolIp::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(PoolIpCounters(this, second, history));
    watcher->notify(event);
}

void PoolIp::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(PoolIpCounters(this, second, history, tag));
    watcher->notify(event);
}

void PoolIp::catchup(const Watcher *watcher) const
{
    _paused.sendto<Events::Paused>(this, watcher);
}

void PoolIp::catchup(const Watcher *watcher, const Tag &tag) const
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
}

void PoolIpWatchers::notify(const Events::Message &message) const
{
    _context->watchable().notify(message);
    _poolip->Watchable::notify(message);
    _poolip->pool()->Watchable::notify(message);
    _poolip->ip()->Watchable::notify(message);
}

void PoolIpWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    _context->watchable().notify(tag, message);
    _poolip->Watchable::notify(tag, message);
    _poolip->pool()->Watchable::notify(tag, message);
    _poolip->ip()->Watchable::notify(tag, message);
}

bool PoolIpWatchers::monitored(bool tagged) const
{
    // Tag subscriptions anywhere raise the root's count, so without it no tagged monitor can exist.
    if (tagged && _context->monitors() == 0) return false;
    return _context->watchable().Watchable::monitored(tagged) || _poolip->Watchable::monitored(tagged) ||
           _poolip->pool()->Watchable::monitored(tagged) || _poolip->ip()->Watchable::monitored(tagged);
}

bool PoolIp::used() const
{
    // a pause of one tag alone does not keep the pair
    return _paused.paused() || monitored(true);
}

bool PoolIp::paused(bool parents) const
{
    if (_paused.paused() || _ip->paused().paused()) return true;
    if (!parents) return false;
    return _pool->paused() || _context->paused().paused();
}

bool PoolIp::paused(const Tag &tag, bool parents) const
{
    if (_paused.paused(tag) || _ip->paused().paused(tag)) return true;
    if (!parents) return false;
    return _pool->paused(tag) || _context->paused().paused(tag);
}

} // namespace Status
