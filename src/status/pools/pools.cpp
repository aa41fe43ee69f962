#include "status/pools/pools.h"

#include "dns/ipaddress.h"
#include "local/pool.h"
#include "local/pools.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtas.h"
#include "status/mtas/owner.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Status
{

Pools::Pools(MtaRoot *root, const Local::Pools &pools) : _root(root)
{
    _pools.emplace_back(root);
    _names["default"] = &_pools.back();
    for (const auto &record : pools.pools())
    {
        _pools.emplace_back(root, record);
        _names[record.name()] = &_pools.back();
    }
    _cursor = _pools.end();
}

Pools::~Pools()
{
    _names.clear();
    while (!_pools.empty())
        _pools.pop_front();
}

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

void Pools::catchup(Watcher *watcher, bool parts)
{
    (*this)([watcher, parts](Pool &pool) { pool.catchup(watcher, parts); });
}

void Pools::catchup(Watcher *watcher, const Tag &tag, bool parts)
{
    (*this)([watcher, &tag, parts](Pool &pool) { pool.catchup(watcher, tag, parts); });
}

Pool *Pools::get()
{
    return &_pools.front();
}

Pool *Pools::get(unsigned long id)
{
    auto found = std::find_if(_pools.begin(), _pools.end(),
                              [id](const Pool &pool) { return pool.id() == id && !pool.retired(); });
    return found == _pools.end() ? nullptr : &*found;
}

const Pool *Pools::get(unsigned long id) const
{
    auto found = std::find_if(_pools.begin(), _pools.end(),
                              [id](const Pool &pool) { return pool.id() == id && !pool.retired(); });
    return found == _pools.end() ? nullptr : &*found;
}

Pool *Pools::get(const Norvander::Dns::IpAddress &address)
{
    // The default pool lists no address, nor does a pool out of force; the others are in the settings' order.
    for (auto it = std::next(_pools.begin()); it != _pools.end(); ++it)
        if (it->addresses().count(address) > 0) return &*it;
    return &_pools.front();
}

Pool *Pools::get(const std::string &name)
{
    auto found = _names.find(name);
    return found == _names.end() ? nullptr : found->second;
}

const Pool *Pools::get(const std::string &name) const
{
    auto found = _names.find(name);
    return found == _names.end() ? nullptr : found->second;
}

bool Pools::contains(const std::string &name) const
{
    return _names.count(name) > 0;
}

size_t Pools::operator()(const std::function<void(Pool &)> &callback)
{
    size_t count = 0;
    for (auto &pool : _pools)
    {
        if (pool.retired()) continue;
        callback(pool);
        ++count;
    }
    return count;
}

size_t Pools::operator()(const std::function<void(const Pool &)> &callback) const
{
    size_t count = 0;
    for (const auto &pool : _pools)
    {
        if (pool.retired()) continue;
        callback(pool);
        ++count;
    }
    return count;
}

size_t Pools::inforce() const
{
    return static_cast<size_t>(
        std::count_if(_pools.begin(), _pools.end(), [](const Pool &pool) { return !pool.retired(); }));
}

void Pools::refresh(const Local::Pools &pools)
{
    // A record is the pool in force with its id and its name, neither of which a pool ever changes: a pool renamed
    // in the settings is a new pool, and so is one added again under a name that another had.
    std::multimap<std::pair<uint64_t, std::string>, std::list<Pool>::iterator> known;
    for (auto it = std::next(_pools.begin()); it != _pools.end(); ++it)
        if (!it->retired()) known.emplace(std::make_pair(it->id(), it->name()), it);
    std::vector<std::list<Pool>::iterator> order;
    _names.clear();
    _names["default"] = &_pools.front();
    for (const auto &record : pools.pools())
    {
        auto found = known.find(std::make_pair(record.id(), record.name()));
        std::list<Pool>::iterator pool;
        if (found != known.end())
        {
            pool = found->second;
            known.erase(found);
            pool->refresh(record);
        }
        else
            pool = _pools.emplace(_pools.end(), _root, record);
        _names[record.name()] = &*pool;
        order.push_back(pool);
    }

    // What is left is out of force, as after a fresh start on these settings.
    std::vector<Pool *> retired;
    for (auto &[key, pool] : known)
    {
        pool->retire();
        retired.push_back(&*pool);
    }

    // The settings' order, as a fresh start makes the list: the first of them that lists an address has it. Those
    // out of force come last; list nodes keep their place in memory.
    auto position = std::next(_pools.begin());
    for (auto pool : order)
    {
        if (pool == position)
            ++position;
        else
            _pools.splice(position, _pools, pool);
    }

    // Unavailable MTAs pick their pool when they come back; a pool out of force keeps none, so that only pointers
    // held elsewhere keep it until the cleaner.
    _root->mtas()([this](Mta &mta) { mta.assign(get(mta.address())); });
    for (Pool *pool : retired)
    {
        const std::vector<Mta *> assigned = pool->assigned();
        for (Mta *mta : assigned)
            mta->assign(get(mta->address()));
    }
}

void Pools::refresh(const Local::Pauses &pauses)
{
    for (auto &pool : _pools)
        pool.refresh(pauses);
}

void Pools::refresh(const Local::Errors &errors)
{
    for (auto &pool : _pools)
        pool.refresh(errors);
}

void Pools::release(bool all)
{
    for (auto &pool : _pools)
        pool.release(all);
}

void Pools::release(const Tag &tag)
{
    for (auto &pool : _pools)
        pool.release(tag);
}

Pools::Cleaned Pools::cleanup(unsigned long maxpools, unsigned long maxgroups, unsigned long maxips)
{
    Cleaned cleaned;
    for (size_t n = std::min<size_t>(maxpools, _pools.size()); n > 0; --n)
    {
        if (_cursor == _pools.end()) _cursor = _pools.begin();
        auto parts = _cursor->cleanup(maxgroups, maxips);
        cleaned.groups += parts.groups;
        cleaned.ips += parts.ips;
        if (_cursor->used())
        {
            ++_cursor;
            continue;
        }
        // A later pool may have taken the name over.
        auto named = _names.find(_cursor->name());
        if (named != _names.end() && named->second == &*_cursor) _names.erase(named);
        _cursor = _pools.erase(_cursor);
        ++cleaned.pools;
    }
    return cleaned;
}

} // namespace Status
