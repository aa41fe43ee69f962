#pragma once
#include "status/monitors/counters.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace Status
{

class DomainGroup;
class Domain;
class Mta;
class MtaIp;
class Pool;
class Root;

/**
 * The snapshot of the whole delivery tree for one second, behind the root's
 * "counters" event: every pool with its MTAs, their pairs with remote IPs and
 * with domain groups, every domain group and every recipient domain. It lists
 * the totals per pool, per MTA and per destination name (a domain group and a
 * recipient domain of one name share an entry) and no remote IPs. Built inside
 * one report and dropped with it: it keeps pointers to the pools and MTAs.
 * Main loop only.
 */
class RootCounters : public Counters
{
public:
    /// For all messages, with the totals per tag.
    RootCounters(Root *root, long second, bool history);
    /// For one tag only: no per-tag totals.
    RootCounters(Root *root, long second, bool history, const Tag &tag);
    ~RootCounters() override;

    /// The id of each pool, in the pools' order.
    void pools(const Visitor &visitor) const override;
    /// The address of each MTA as text, pool by pool.
    void mtas(const Visitor &visitor) const override;
    /// The destination names, in hash order.
    void domains(const Visitor &visitor) const override;

private:
    void walk(Root *root);
    void process_pool(const Pool &pool);
    Totals &process_mta(const Mta &mta);
    void process_domaingroup(const DomainGroup &group);
    void process_domain(const Domain &domain);

    /// One second of a ring: with a tag that tag's count, else the count for all messages while the per-tag
    /// totals take each tag's count through `update`.
    template <typename Ring> uint64_t ring(const Ring &counter, Update update);
    /// The size of a parking place or memory queue now, in the same two ways.
    template <typename Node> uint64_t parked(const Node &node);
    template <typename Node> uint64_t inmemory(const Node &node);

    long _second;
    bool _history;
    /// Null for all messages.
    const Tag *_tag;
    /// References into these stay valid while they grow.
    std::deque<std::pair<const Mta *, Totals>> _mtas;
    std::deque<std::pair<const Pool *, Totals>> _pools;
    std::unordered_map<std::string, Totals> _names;
    /// The pairs of MTAs with remote IPs as the pools' walk found them, for the domain groups that use them.
    std::unordered_map<const MtaIp *, Totals> _working;
};

} // namespace Status
