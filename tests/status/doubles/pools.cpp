// The IP pools, until they land: only the default pool, and the root's calls recorded.
#include "status/pools.h"
#include "status/base/tag.h"
#include "status/doubles/journal.h"
#include "status/pool.h"

namespace Status
{

// Makes one pool up front and fans events, the monitored check and the callback out over the list,
// which no method here extends or shrinks. Release and catch-up calls are journalled with their
// arguments and do not reach the pool.
Pools::Pools(Root *root, const Local::Pools &) : _root(root)
{
    _pools.emplace_back(root);
    // Taken after the insertion, because adding an element can invalidate an earlier end iterator.
    _cursor = _pools.end();
}

Pools::~Pools() = default;

void Pools::notify(const Events::Message &message) const
{
    for (const auto &pool : _pools)
        pool.notify(message);
}

void Pools::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto &pool : _pools)
        pool.notify(tag, message);
}

bool Pools::monitored(bool tagged) const
{
    for (const auto &pool : _pools)
        if (pool.monitored(tagged)) return true;
    return false;
}

Pool *Pools::get()
{
    // Relies on the constructor's pool, as `front` needs a list that is not empty.
    return &_pools.front();
}

size_t Pools::operator()(const std::function<void(const Pool &)> &callback) const
{
    for (const auto &pool : _pools)
        callback(pool);
    return _pools.size();
}

void Pools::release(bool all)
{
    Doubles::record(std::string("pools.release(") + (all ? "true" : "false") + ")");
}

void Pools::release(const Tag &tag)
{
    Doubles::record("pools.release(" + std::string(tag.bytes()) + ")");
}

void Pools::catchup(Watcher *, bool parts)
{
    Doubles::record(std::string("pools.catchup(") + (parts ? "parts" : "") + ")");
}

void Pools::catchup(Watcher *, const Tag &tag, bool parts)
{
    // A tag "a" gives "pools.catchup(a, parts)" with parts and "pools.catchup(a)" without.
    Doubles::record("pools.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

} // namespace Status
