// What a destination domain asks of the domain groups, until they land: the registry makes no group, so a lookup
// finds none and the domain stays without group (its install of "no group" is the install of its current one,
// which changes nothing); a group that a test made keeps its members; every call is recorded.
#include "status/deliverable.h"
#include "status/doubles/journal.h"
#include "status/doubles/requeued.h"
#include "status/domain.h"
#include "status/domaingroup.h"
#include "status/domaingroups.h"
#include "status/root.h"

namespace Doubles
{

std::vector<Requeued> &requeued()
{
    static std::vector<Requeued> taken;
    return taken;
}

} // namespace Doubles

namespace Status
{

namespace
{
std::string named(const Norvander::Dns::Hostname &name)
{
    return name.utf8() == nullptr ? "" : name.utf8();
}
} // namespace

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Identifier::MX &, const Identifier::Ips &)
{
    Doubles::record("domaingroups.get(" + named(name) + ", mx, ips)");
    return nullptr;
}

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Local::RemoteIps &)
{
    Doubles::record("domaingroups.get(" + named(name) + ", override)");
    return nullptr;
}

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error)
{
    Doubles::record("domaingroups.get(" + named(name) + ", " + std::to_string(static_cast<int>(error)) + ")");
    return nullptr;
}

void DomainGroup::add(Domain *domain)
{
    Doubles::record("domaingroup.add(" + named(domain->name()) + ")");
    _domains.push_back(domain);
    _changed = _root->loop()->now();
}

void DomainGroup::remove(Domain *domain, bool keep)
{
    Doubles::record("domaingroup.remove(" + named(domain->name()) + (keep ? ", keep)" : ")"));
    std::erase(_domains, domain);
}

void DomainGroup::add(const Email::Deliverable &, bool proceed)
{
    Doubles::record(std::string("domaingroup.add(message") + (proceed ? ", proceed)" : ")"));
}

void DomainGroup::requeue(const Email::Deliverable &deliverable, bool process)
{
    Doubles::record(std::string("domaingroup.requeue(message") + (process ? ", process)" : ")"));
    Doubles::requeued().push_back({deliverable.message().get(), process});
}

size_t FracturedQueue::total() const
{
    return 0;
}

} // namespace Status
