/*
 * Builds a snapshot by loading one shared pointer from each of sixteen atomic sources, so the
 * records are shared, not copied, and stay alive at least as long as the snapshot.
 */
#include "database/snapshot.h"

namespace Database
{

// Each load is atomic by itself, but the sixteen together are not: a record published while this
// runs may or may not be included. The loads follow the declaration order of the members, whatever
// the order of this list.
Snapshot::Snapshot(
    const AtomicSharedPointer<const Local::Addresses> &addresses, const AtomicSharedPointer<const DKIM::Settings> &dkim,
    const AtomicSharedPointer<const Local::DNS> &dns, const AtomicSharedPointer<const Capacity::Settings> &capacities,
    const AtomicSharedPointer<const Local::Pools> &pools,
    const AtomicSharedPointer<const Responses::Settings> &responses,
    const AtomicSharedPointer<const Rewrites::Settings> &rewrites, const AtomicSharedPointer<const Local::Names> &names,
    const AtomicSharedPointer<const Local::ExternalMtas> &externalmtas,
    const AtomicSharedPointer<const Local::MxPatternGroups> &mxpatterngroups,
    const AtomicSharedPointer<const Local::IpRangeGroups> &iprangegroups,
    const AtomicSharedPointer<const Local::Pauses> &pauses, const AtomicSharedPointer<const Local::Errors> &errors,
    const AtomicSharedPointer<const Local::Tokens> &tokens,
    const AtomicSharedPointer<const Local::Suppressions> &suppressions,
    const AtomicSharedPointer<const Notifications::Settings> &notifications)
    : _addresses(addresses.load()), _dkim(dkim.load()), _dns(dns.load()), _capacities(capacities.load()),
      _pools(pools.load()), _responses(responses.load()), _rewrites(rewrites.load()), _names(names.load()),
      _externalmtas(externalmtas.load()), _mxpatterngroups(mxpatterngroups.load()),
      _iprangegroups(iprangegroups.load()), _pauses(pauses.load()), _errors(errors.load()), _tokens(tokens.load()),
      _suppressions(suppressions.load()), _notifications(notifications.load())
{
}

// Arguments go by position, but every group has its own record type, so swapping two does not
// compile.
Snapshot::Snapshot(const Records &r)
    : Snapshot(r.addresses, r.dkim, r.dns, r.capacities, r.pools, r.responses, r.rewrites, r.names, r.externalmtas,
               r.mxpatterngroups, r.iprangegroups, r.pauses, r.errors, r.tokens, r.suppressions, r.notifications)
{
}

} // namespace Database
