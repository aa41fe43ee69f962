#pragma once
#include "status/counters/watchable.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace Status
{

/**
 * Remote IPs of a domain group (`IpMap<Ip*>`) or the MTA x remote-IP objects of an MTA x domain-group pair
 * (`IpMap<MtaIp*>`), keyed by their priority (the MX weight, lower first); entries of equal priority keep their
 * insertion order. As a watcher it passes every event to each member in key order. It does not own the members.
 * Main loop only.
 */
template <typename T> class IpMap : public ExtWatcher
{
public:
    using Map = std::multimap<int, T>;

    IpMap() = default;
    IpMap(const IpMap &) = delete;
    IpMap &operator=(const IpMap &) = delete;
    ~IpMap() override = default;

    /// Each member in key order gets the event.
    void notify(const Events::Message &message) const override
    {
        for (const auto &[priority, member] : _members)
            member->notify(message);
    }
    void notify(const Tag &tag, const Events::Message &message) const override
    {
        for (const auto &[priority, member] : _members)
            member->notify(tag, message);
    }
    /// Whether any member is monitored (with `tags`, tag subscriptions count too).
    bool monitored(bool tags) const override
    {
        return std::any_of(_members.begin(), _members.end(),
                           [tags](const auto &entry) { return entry.second->monitored(tags); });
    }

    /// After the members of equal priority.
    typename Map::iterator insert(int priority, T member) { return _members.emplace(priority, member); }
    typename Map::iterator erase(typename Map::const_iterator position) { return _members.erase(position); }
    typename Map::const_iterator begin() const { return _members.begin(); }
    typename Map::const_iterator end() const { return _members.end(); }
    size_t size() const { return _members.size(); }
    bool empty() const { return _members.empty(); }

private:
    Map _members;
};

} // namespace Status
