#include "status/pools/pools.h"

#include "dns/ipaddress.h"
#include "local/pool.h"
#include "local/pools.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtas.h"
#include "status/mtas/owner.h"

#include <algorithm>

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
    for (auto &pool : _pools)
        pool.catchup(watcher, parts);
}

void Pools::catchup(Watcher *watcher, const Tag &tag, bool parts)
{
    for (auto &pool : _pools)
        pool.catchup(watcher, tag, parts);
}

Pool *Pools::get()
{
    return &_pools.front();
}

Pool *Pools::get(unsigned long id)
{
    auto found = std::find_if(_pools.begin(), _pools.end(), [id](const Pool &pool) { return pool.id() == id; });
    return found == _pools.end() ? nullptr : &*found;
}

const Pool *Pools::get(unsigned long id) const
{
    auto found = std::find_if(_pools.begin(), _pools.end(), [id](const Pool &pool) { return pool.id() == id; });
    return found == _pools.end() ? nullptr : &*found;
}

Pool *Pools::get(const Norvander::Dns::IpAddress &address)
{
    // The default pool lists no address; a later pool never takes an address from an earlier one.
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
    for (auto &pool : _pools)
        callback(pool);
    return _pools.size();
}

size_t Pools::operator()(const std::function<void(const Pool &)> &callback) const
{
    for (const auto &pool : _pools)
        callback(pool);
    return _pools.size();
}

void Pools::refresh(const Local::Pools &pools)
{
    for (const auto &record : pools.pools())
    {
        // A pool left out of the settings keeps its addresses until they are given to another.
        auto found = _names.find(record.name());
        if (found != _names.end())
        {
            found->second->refresh(record);
            continue;
        }
        _pools.emplace_back(_root, record);
        _names[record.name()] = &_pools.back();
    }
    // Unavailable MTAs pick their pool when they come back.
    _root->mtas()([this](Mta &mta) { mta.assign(get(mta.address())); });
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
