#pragma once
#include "status/counters/watchable.h"
#include "status/pools/pool.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>

namespace Local
{
class Errors;
class Pauses;
class Pools;
} // namespace Local

namespace Norvander::Dns
{
class IpAddress;
}

namespace Status
{

class Context;
class MtaRoot;
class Tag;

/**
 * The IP pools of the delivery state: the default pool first, then the
 * configured pools in the settings' order, indexed by name (a later pool takes
 * over a name), then those that the settings no longer hold, out of force
 * until the cleaner finds them unused. Owned by the root, built from the pool
 * settings and refreshed with every snapshot so that it holds what a fresh
 * start on them would; pools leave only through the bounded `cleanup`. As a
 * watcher it passes events to every pool. Main loop only.
 */
class Pools : public ExtWatcher
{
public:
    /// What one cleaner step removed.
    struct Cleaned
    {
        size_t pools = 0;
        size_t groups = 0;
        size_t ips = 0;
    };

    Pools(MtaRoot *root, const Local::Pools &pools);
    Pools(const Pools &) = delete;
    Pools &operator=(const Pools &) = delete;
    ~Pools() override;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    /// The default pool, never null.
    Pool *get();
    /// The first pool in force with the id (0: the default pool), or null.
    Pool *get(unsigned long id);
    const Pool *get(unsigned long id) const;
    /// The first configured pool in the settings' order that lists the address, else the default pool; never null.
    Pool *get(const Norvander::Dns::IpAddress &address);
    /// The pool indexed under the name, or null.
    Pool *get(const std::string &name);
    const Pool *get(const std::string &name) const;
    bool contains(const std::string &name) const;
    /// Calls back for every pool in force, the default pool first; returns how many.
    size_t operator()(const std::function<void(Pool &)> &callback);
    size_t operator()(const std::function<void(const Pool &)> &callback) const;
    /// Every pool object, also those out of force that the cleaner has not removed yet.
    size_t size() const { return _pools.size(); }
    /// The default pool and the pools of the settings.
    size_t inforce() const;

    /**
     * Refreshes the pools that the settings still hold under their id and name, adds new ones, takes the others
     * out of force (`Pool::retire`), then lets every available MTA, and every MTA of a pool out of force, pick
     * its pool.
     */
    void refresh(const Local::Pools &pools);
    void refresh(const Local::Pauses &pauses);
    void refresh(const Local::Errors &errors);
    void release(bool all);
    void release(const Tag &tag);
    /// One bounded step from the round-robin position; the default pool is never removed.
    Cleaned cleanup(unsigned long maxpools, unsigned long maxgroups, unsigned long maxips);

    /// The catch-up of every pool in force, the default pool first; with `parts` also that of its pairs.
    void catchup(Watcher *watcher, bool parts);
    void catchup(Watcher *watcher, const Tag &tag, bool parts);

private:
    MtaRoot *_root;
    std::list<Pool> _pools;
    std::list<Pool>::iterator _cursor;
    std::map<std::string, Pool *> _names;
};

} // namespace Status
