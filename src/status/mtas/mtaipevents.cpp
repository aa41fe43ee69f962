// The events of a sending MTA's pairs that read more of them than their identity, apart from the other events so
// that a binary that only introduces MTAs and pools does not pull in the pairs and their connections.
#include "foundation/toolbox/datetime.h"
#include "result/error.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtaip.h"

namespace Events
{

using Norvander::JSON::Value;

namespace
{

/// JSON null for a name without text.
Value name(const Norvander::Dns::Hostname &name)
{
    return Value(name.utf8());
}

} // namespace

Offline::Offline(const Status::MtaIp *mtaip, const Result::Error &error) : Message("offline")
{
    identify(_json, mtaip);
    _json.set("error", static_cast<const Value &>(error));
    Value domains;
    bool any = false;
    for (const Status::DomainGroup *group : mtaip->ip()->domaingroups())
    {
        if (group->members().empty()) continue;
        Value entry;
        entry.set("name", name(group->name()));
        const Status::MtaDomainGroup *pair = mtaip->mta()->domaingroup(group);
        double until = pair != nullptr ? mtaip->nextAttempt(*pair) : 0.0;
        if (until > 0.0) entry.set("until", Value(Norvander::Toolbox::DateTime(until).sql(false)));
        domains.append(entry);
        any = true;
    }
    if (any) _json.set("domains", domains);
}

Offline::~Offline() = default;

OfflineGroup::OfflineGroup(const Status::MtaDomainGroup *pair) : Message("offlinegroup")
{
    identify(_json, pair);
    // the earliest time at which one of the remote IPs may be tried again; 0 is not known yet
    double until = 0;
    for (const auto &[priority, mtaip] : pair->ips())
    {
        double next = mtaip->nextAttempt(*pair);
        if (until == 0 || next < until) until = next;
    }
    if (until <= 0) return;
    Norvander::Toolbox::DateTime time(until);
    const char *text = time.sql(false);
    _json.set("until", text == nullptr ? Value() : Value(text));
}

OfflineGroup::~OfflineGroup() = default;

} // namespace Events
