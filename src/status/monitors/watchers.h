#pragma once
#include "status/counters/watchable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>

namespace Status
{

class Context;
class Tag;

/**
 * The nodes of one kind that an MTA or a pool owns, keyed by the remote IP or
 * the domain group they face, held by value (pointers to them stay valid until
 * they are erased), with the cleaner's round-robin position. As a watcher it
 * passes every event to each node in key order and counts as monitored as soon
 * as one node is. Instantiated for the four maps of MTAs and pools.
 */
template <typename Key, typename Node> class NodeMap : public ExtWatcher
{
public:
    using Map = std::map<Key, Node>;

    NodeMap() : _cursor(_map.end()) {}
    NodeMap(const NodeMap &) = delete;
    NodeMap &operator=(const NodeMap &) = delete;
    /// Destroys every node.
    ~NodeMap() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    Map &map() { return _map; }
    const Map &map() const { return _map; }
    /// At the end, the next cleaner step starts at the first node.
    typename Map::iterator &cursor() { return _cursor; }
    /// One cleaner step: at most `count` nodes from the cursor on, round the end, each given to `visit` first and
    /// erased when no longer used; returns how many were erased.
    template <typename Visit> size_t sweep(size_t count, Visit visit);

private:
    Map _map;
    typename Map::iterator _cursor;
};

template <typename Key, typename Node>
template <typename Visit>
size_t NodeMap<Key, Node>::sweep(size_t count, Visit visit)
{
    size_t erased = 0;
    for (size_t n = std::min(count, _map.size()); n > 0; --n)
    {
        if (_cursor == _map.end()) _cursor = _map.begin();
        // Past the node before it may go.
        auto current = _cursor++;
        visit(current->second);
        if (current->second.used()) continue;
        _map.erase(current);
        ++erased;
    }
    return erased;
}

template <typename Key, typename Node> void NodeMap<Key, Node>::notify(const Events::Message &message) const
{
    for (const auto &[key, node] : _map)
        node.notify(message);
}

template <typename Key, typename Node>
void NodeMap<Key, Node>::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto &[key, node] : _map)
        node.notify(tag, message);
}

template <typename Key, typename Node> bool NodeMap<Key, Node>::monitored(bool tagged) const
{
    for (const auto &[key, node] : _map)
        if (node.monitored(tagged)) return true;
    return false;
}

/**
 * Where an event about one delivery-state node goes: the root's monitors and
 * those of up to six watchers whose views include the node (the list ends at
 * the first null). Built on the stack where the event is raised and asked
 * `monitored(true)` before the event is built; it owns nothing and lives for
 * one event; its kinds for the MTAs and the pools, and their pairs, are with them
 * (status/mtas/mtawatchers.h, status/pools/poolwatchers.h). Main loop only.
 */
class Watchers : public ExtWatcher
{
public:
    Watchers(Context *context, const std::array<ExtWatcher *, 6> &related) : _context(context), _related(related) {}
    ~Watchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    Context *context() const { return _context; }
    const std::array<ExtWatcher *, 6> &related() const { return _related; }

private:
    Context *_context;
    std::array<ExtWatcher *, 6> _related;
};

} // namespace Status
