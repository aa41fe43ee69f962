#include "application/groups.h"
#include "capacity/settings.h"
#include "database/groups.h"
#include "database/updateflag.h"
#include "dkim/settings.h"
#include "local/addresses.h"
#include "local/dns.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/names.h"
#include "local/notifications.h"
#include "local/pauses.h"
#include "local/pools.h"
#include "local/suppressions.h"
#include "local/tokens.h"
#include "responses/settings.h"
#include "rewrites/settings.h"

#include <memory>

namespace
{

using namespace Database;

template <typename Record, typename... Arguments>
void build(AtomicSharedPointer<const Record> &slot, Arguments &&...arguments)
{
    slot.store(std::make_shared<const Record>(std::forward<Arguments>(arguments)...));
}

// Expired pauses are not loaded, so every expiry left lies ahead of the load.
long earliest(const Records &records)
{
    auto pauses = records.pauses.load();
    if (!pauses) return 0;
    int64_t result = 0;
    auto consider = [&result](const Local::Pause &pause)
    {
        if (pause.expire() > 0 && (result == 0 || pause.expire() < result)) result = pause.expire();
    };
    for (const auto &pause : pauses->serverPauses())
        consider(pause);
    for (const auto &pause : pauses->clusterPauses())
        consider(pause);
    return static_cast<long>(result);
}

Groups make()
{
    using F = UpdateFlag;
    Groups groups;
    groups.order = {
        {F::addresses, [](Load &load) { build(load.records.addresses, load.connection, load.rabbit); }},
        {F::dns, [](Load &load) { build(load.records.dns, &load.connection); }},
        {F::capacities, [](Load &load) { build(load.records.capacities, &load.connection); }},
        {F::pools, [](Load &load) { build(load.records.pools, load.connection); }},
        {F::responses, [](Load &load) { build(load.records.responses, &load.connection); }},
        {F::names, [](Load &load) { build(load.records.names, &load.connection); }},
        {F::externalmtas, [](Load &load) { build(load.records.externalmtas, &load.connection, load.identifier); }},
        {F::mxpatterngroups, [](Load &load) { build(load.records.mxpatterngroups, load.connection); }},
        {F::iprangegroups, [](Load &load) { build(load.records.iprangegroups, load.connection); }},
        {F::pauses, [](Load &load) { build(load.records.pauses, load.connection, load.identifier, load.now); }},
        {F::errors, [](Load &load) { build(load.records.errors, load.connection, load.identifier); }},
        {F::tokens, [](Load &load) { build(load.records.tokens, &load.connection); }},
        {F::suppressions, [](Load &load) { build(load.records.suppressions, &load.connection); }},
        // the key first, then the subscriptions, on the one connection
        {F::notifications, [](Load &load) { build(load.records.notifications, &load.connection); }},
        // Last, although their bits are low: they take over what the other groups built.
        // The keys of the current DKIM record (none on the first load) that did not change are kept.
        {F::dkim, [](Load &load) { build(load.records.dkim, load.connection, load.records.dkim.load()); }},
        // the pools read here are the new ones when this load read the pools
        {F::rewrites, [](Load &load) { build(load.records.rewrites, &load.connection, *load.records.pools.load()); }},
    };
    groups.earliest = earliest;
    return groups;
}

} // namespace

const Database::Groups &settingsGroups()
{
    static const Database::Groups groups = make();
    return groups;
}
