#pragma once
#include "status/base/tag.h"
#include "status/counters/totals.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Norvander::JSON
{
class Value;
}

namespace Status
{

class Mta;
class MtaDomainGroup;
class MtaIp;
template <unsigned long N> class TaggedCounter;

/**
 * The base of the counter snapshots: built for one report of one second by the
 * object that reports it, turned into a "counters" event and dropped. It holds
 * the totals of everything the object covers and the totals per tag; the update
 * operations are the per-tag callbacks handed to rings and gauges while the
 * snapshot walks its object. Building one changes no counter. Main loop only.
 */
class Counters
{
public:
    /// Called once per listed item with its name (an id, an address text or a domain name).
    using Visitor = std::function<void(const Norvander::JSON::Value &name, const Totals &totals)>;

    Counters() = default;
    Counters(const Counters &) = delete;
    Counters &operator=(const Counters &) = delete;
    virtual ~Counters();

    /// The listings of a snapshot; the base lists nothing.
    virtual void mtas(const Visitor &visitor) const { (void)visitor; }
    virtual void ips(const Visitor &visitor) const { (void)visitor; }
    virtual void domains(const Visitor &visitor) const { (void)visitor; }
    virtual void pools(const Visitor &visitor) const { (void)visitor; }

    /// The totals of the tag, made zero when absent.
    Totals &counter(const Tag &tag);

    /// Each adds `value` to its counter in `counter(tag)`.
    void updateBytes(const Tag &tag, unsigned long value);
    void updateConnects(const Tag &tag, unsigned long value);
    void updateReuses(const Tag &tag, unsigned long value);
    void updateAttempts(const Tag &tag, unsigned long value);
    void updateUnassignable(const Tag &tag, unsigned long value);
    void updateDeliveries(const Tag &tag, unsigned long value);
    void updateErrors(const Tag &tag, unsigned long value);
    void updateGreylisted(const Tag &tag, unsigned long value);
    void updateStrange(const Tag &tag, unsigned long value);
    void updateForcedErrors(const Tag &tag, unsigned long value);
    void updateForcedGreylisted(const Tag &tag, unsigned long value);
    void updateExpired(const Tag &tag, unsigned long value);
    void updateNorecipients(const Tag &tag, unsigned long value);
    void updateNoips(const Tag &tag, unsigned long value);
    void updateNotsecure(const Tag &tag, unsigned long value);
    void updateNobody(const Tag &tag, unsigned long value);
    void updateUntriedErrors(const Tag &tag, unsigned long value);
    void updateUntriedGreylisted(const Tag &tag, unsigned long value);
    void updateConnections(const Tag &tag, unsigned long value);
    void updateConnecting(const Tag &tag, unsigned long value);
    void updateIdle(const Tag &tag, unsigned long value);
    void updateQueue(const Tag &tag, unsigned long value);
    void updateAssigned(const Tag &tag, unsigned long value);
    void updateParked(const Tag &tag, unsigned long value);

    /// A per-tag adder, for a count read with its split by tag.
    using Update = void (Counters::*)(const Tag &tag, unsigned long value);

    /// A ring's count of `second`: that tag's alone, or with `tag` null the count of all messages, each tag's
    /// share going to its totals through `update`.
    uint64_t read(const TaggedCounter<60> &ring, long second, const Tag *tag, Update update);
    /// A node's parked messages (`updateParked`) and messages held in memory (`updateQueue`) the same way.
    template <typename Node> uint64_t parked(const Node &node, const Tag *tag);
    template <typename Node> uint64_t inmemory(const Node &node, const Tag *tag);

    /**
     * What one sending node adds to every report above it, for `second`; gauges only without `history`. With
     * `tag` null every count also goes to the per-tag totals, else only that tag is read. The MTA x IP pair:
     * its ten rings and its connections (connections, connecting, idle, assigned). The pair with a domain
     * group: its two forced-error rings, its parked and its in-memory messages (not its remote IPs' pairs).
     * The MTA: its count of messages without recipients and its parked messages (not its in-memory ones).
     * Defined with the MTAs (status/mtas/counterblocks.cpp), whose classes they read.
     */
    Totals block(const MtaIp &mtaip, long second, bool history, const Tag *tag);
    Totals block(const MtaDomainGroup &pair, long second, bool history, const Tag *tag);
    Totals block(const Mta &mta, long second, bool history, const Tag *tag);

    /// Everything the walked object covers.
    const Totals &totals() const { return _totals; }
    const std::unordered_map<Tag, Totals> &tagged() const { return _tagged; }

protected:
    Totals _totals;
    std::unordered_map<Tag, Totals> _tagged;
};

template <typename Node> uint64_t Counters::parked(const Node &node, const Tag *tag)
{
    if (tag != nullptr) return node.parked(*tag);
    return node.parked([this](const Tag &each, unsigned long value) { updateParked(each, value); });
}

template <typename Node> uint64_t Counters::inmemory(const Node &node, const Tag *tag)
{
    if (tag != nullptr) return node.inmemory(*tag);
    return node.inmemory([this](const Tag &each, unsigned long value) { updateQueue(each, value); });
}

} // namespace Status
