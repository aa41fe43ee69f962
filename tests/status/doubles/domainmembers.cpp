// What a destination domain asks of the domain-group registry, until it lands: it makes no group, so a lookup
// finds none and the domain stays without group (its install of "no group" is the install of its current one,
// which changes nothing); every call is recorded. The validator records that it was made.
#include "status/deliverable.h"
#include "status/doubles/journal.h"
#include "status/domain.h"
#include "status/domaingroup.h"
#include "status/domaingroups.h"
#include "status/root.h"
#include "status/validator.h"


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

// The validator records that it was made and gives the message up when the worker job is dropped.
Validator::Validator(Root *root, DomainGroup *group, const Email::Deliverable &deliverable, bool flag)
    : _root(root), _group(group), _deliverable(deliverable), _flag(flag)
{
    Doubles::record(std::string("validator(message") + (flag ? ", proceed)" : ")"));
}

Validator::~Validator() = default;
void Validator::process(Threads::Context *) {}
void Validator::onSuccess(const Email::Loader *) {}
void Validator::onFailure(const Email::Loader *, Result::State, Result::Internal, const char *) {}
void Validator::onReschedule(const Email::Loader *, long) {}
void Validator::report()
{
    delete this;
}

size_t FracturedQueue::total() const
{
    return 0;
}

} // namespace Status
