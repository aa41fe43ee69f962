// The events of a sending MTA towards one remote IP, apart from the other events so that a binary that only
// introduces MTAs and pools does not pull in the pairs and their connections.
#include "dns/resolver/ip.h"
#include "foundation/toolbox/datetime.h"
#include "result/error.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaip.h"

namespace Events
{

using Norvander::JSON::Value;

namespace
{

void identity(Value &json, const Status::MtaIp *mtaip)
{
    Value from(static_cast<const char *>(DNS::Printable(mtaip->from())));
    Value to(static_cast<const char *>(DNS::Printable(mtaip->to())));
    json.set("from", from);
    json.set("mta", from);
    json.set("to", to);
    json.set("ip", to);
}

/// JSON null for a name without text.
Value name(const Norvander::Dns::Hostname &name)
{
    return Value(name.utf8());
}

} // namespace

Offline::Offline(const Status::MtaIp *mtaip, const Result::Error &error) : Message("offline")
{
    identity(_json, mtaip);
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

Online::Online(const Status::MtaIp *mtaip) : Message("online")
{
    identity(_json, mtaip);
}

Online::~Online() = default;

Domain::Domain(const Status::MtaIp *mtaip, const Norvander::Dns::Hostname &domain) : Message("domain")
{
    identity(_json, mtaip);
    _json.set("domain", name(domain));
}

Domain::Domain(const Status::MtaIp *mtaip, const Norvander::Dns::Hostname &domain, double expire)
    : Domain(mtaip, domain)
{
    _json.set("expire", Norvander::JSON::Value(expire));
}

Domain::~Domain() = default;

} // namespace Events
