#pragma once
#include "status/counters/watchable.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/queues/paused.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Local
{
class Pauses;
}

namespace Status
{

class Context;
class Ip;
class Mta;
class MtaIp;
class Pool;
class Tag;

/**
 * One IP pool towards one remote IP: the view over the pairs of the pool's
 * MTAs with that IP, with its own pauses and monitor feed. Made on first use
 * by `Pool::ip` and owned by the pool; it adds itself to the remote IP's list
 * and removes itself again when destroyed. Main loop only.
 */
class PoolIp : public Watchable, public Subject
{
public:
    PoolIp(Context *context, Pool *pool, Ip *ip);
    PoolIp(const PoolIp &) = delete;
    PoolIp &operator=(const PoolIp &) = delete;

    /// By its pool's id and the remote address.
    void identify(Events::Identity &identity) const override;
    ~PoolIp() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

    /// The existing pairs with this IP of every MTA of the pool, available or not, in the pool's order.
    size_t mtaips(const std::function<void(MtaIp &)> &callback);
    size_t mtaips(const std::function<void(const MtaIp &)> &callback) const;
    /// Those pairs drop the messages queued in their connections and close them.
    void release();
    void release(const Tag &tag);
    bool used() const;
    /// Called by the pool's cleaner before `used`; changes nothing.
    size_t cleanup() { return 0; }

    /// Whether the pool's pauses towards this IP hold all messages, or the tag; with `parents` also those above.
    bool paused(bool parents) const;
    bool paused(const Tag &tag, bool parents) const;
    void refresh(const Local::Pauses &pauses);

    void catchup(const Watcher *watcher) const;
    void catchup(const Watcher *watcher, const Tag &tag) const;

    Context *context() const { return _context; }
    Pool *pool() const { return _pool; }
    Ip *ip() const { return _ip; }
    const Paused &pauses() const { return _paused; }

private:
    Context *_context;
    Pool *_pool;
    Ip *_ip;
    Paused _paused;
};

/**
 * The delivery counters of a pool towards one remote IP for one second: the sum over the pairs of the pool's MTAs
 * with that IP, available or not, each also listed by MTA. Built on demand for a monitor; `history` leaves out the
 * live figures.
 */
class PoolIpCounters : public Counters
{
public:
    PoolIpCounters(const PoolIp *poolip, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    PoolIpCounters(const PoolIp *poolip, long second, bool history, const Tag &tag);
    ~PoolIpCounters() override;

    /// Keyed by the MTA's local address as text, in the pool's order.
    void mtas(const Visitor &visitor) const override;

private:
    void walk(const PoolIp *poolip, long second, bool history, const Tag *tag);

    std::vector<std::pair<const Mta *, Totals>> _mtas;
};

} // namespace Status
