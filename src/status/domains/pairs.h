#pragma once
/*
 * What a domain group and the pairs of an MTA and of a pool with it share: the
 * change test and the store of an effective capacity, which the workers of the
 * connections read while it changes, the hand-over of tag parking when a group
 * merges into another, the counts and pruning of tag parking, the renewal of a
 * pause set, and the plain loops of a list of pairs. Main loop only.
 */
#include "capacity/setting.h"
#include "rabbitmq/temporary.h"
#include "status/base/tag.h"
#include "status/queues/paused.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Events
{
class Message;
}

namespace Status
{

/// The same sources, limits, connection settings and maxqueue.
inline bool same(const Capacity::Setting &a, const Capacity::Setting &b)
{
    return a.sources == b.sources && a.domain == b.domain && a.ip == b.ip && a.connection == b.connection &&
           a.maxqueue == b.maxqueue;
}

/// Every value of `source` into `target`, each with an atomic store, the flags' set-mask too.
inline void store(Capacity::Setting &target, const Capacity::Setting &source)
{
    target.domain.reset(source.domain);
    target.ip.reset(source.ip);
    target.connection.reset(source.connection);
    target.connection.flags = source.connection.flags;
    target.maxqueue = source.maxqueue.value();
    target.sources = source.sources;
}

using TagParking = std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>>;

/**
 * Gives the target the holders of the tags it has none for: the whole map when it has none at all (true). False
 * when it had some: the holders of its tags stay behind, and their owner lets them go.
 */
inline bool handover(TagParking &from, TagParking &target)
{
    if (target.empty())
    {
        target.swap(from);
        return true;
    }
    for (auto entry = from.begin(); entry != from.end();)
    {
        if (target.find(entry->first) == target.end())
        {
            target.emplace(entry->first, std::move(entry->second));
            entry = from.erase(entry);
        }
        else
            ++entry;
    }
    return false;
}

/// How a holder counts: `RabbitMQ::Temporary::size` (parked) or `loaded` (taken back into memory).
using HolderCount = uint64_t (RabbitMQ::Temporary::*)() const;

/// Each tag's count to the callback, in tag order; their sum.
inline unsigned long counts(const TagParking &parking, const std::function<void(const Tag &, unsigned long)> &callback,
                            HolderCount count)
{
    unsigned long total = 0;
    for (const auto &[tag, holder] : parking)
    {
        unsigned long n = ((*holder).*count)();
        callback(tag, n);
        total += n;
    }
    return total;
}

/// One tag's count; 0 without a holder.
inline unsigned long counts(const TagParking &parking, const Tag &tag, HolderCount count)
{
    auto found = parking.find(tag);
    return found == parking.end() ? 0 : ((*found->second).*count)();
}

/// Lets go of the holders of the tags that the pause set no longer pauses.
inline void prune(TagParking &parking, const Paused &paused)
{
    for (auto entry = parking.begin(); entry != parking.end();)
        entry = paused.paused(entry->first) ? std::next(entry) : parking.erase(entry);
}

/// Calls back once for every tag the pause set pauses, in tag order.
template <typename Callback> void eachTag(const Paused &paused, Callback callback)
{
    const auto &tagged = paused.tagged();
    for (auto it = tagged.begin(); it != tagged.end(); it = tagged.upper_bound(it->first))
        callback(it->first);
}

/**
 * Installs a node's new pause set when its shape changed, after telling the node's watchers (made only then) of
 * the difference; an unchanged set keeps the stored one, ids and all.
 */
template <typename Watchers, typename Root, typename Node>
void renew(Paused &stored, Paused &&current, Root *root, Node *node)
{
    if (current == stored) return;
    Watchers watchers(root, node);
    if (watchers.monitored(true)) PauseChanges(stored, current).sendto(node, &watchers);
    stored = std::move(current);
}

/// The loops of a list of pairs, in list order.
template <typename Pair> class PairLoops
{
public:
    static void remove(std::vector<Pair *> &pairs, Pair *pair)
    {
        pairs.erase(std::remove(pairs.begin(), pairs.end(), pair), pairs.end());
    }
    template <typename... Arguments> static void notify(const std::vector<Pair *> &pairs, const Arguments &...arguments)
    {
        for (const Pair *pair : pairs)
            pair->notify(arguments...);
    }
    static bool monitored(const std::vector<Pair *> &pairs, bool tagged)
    {
        return std::any_of(pairs.begin(), pairs.end(), [tagged](const Pair *pair) { return pair->monitored(tagged); });
    }
};

} // namespace Status
