#include "status/domaingroup.h"

#include "responses/settings.h"
#include "status/domain.h"

#include <strings.h>

namespace Status
{

namespace
{

bool blank(const Norvander::Dns::Hostname &name)
{
    return name.ascii() == nullptr || *name.ascii() == '\0';
}

} // namespace

const Norvander::Dns::Hostname &DomainGroup::name() const
{
    static const Norvander::Dns::Hostname empty;
    // a name that a setting names is the one the operator knows the destination by
    for (const auto *domain : _domains)
        if (domain->named() && !blank(domain->name())) return domain->name();
    for (const auto *domain : _domains)
        if (!blank(domain->name())) return domain->name();
    for (const auto &alias : _names)
        if (!blank(alias)) return alias;
    return empty;
}

bool DomainGroup::smarthost(const Norvander::Dns::Hostname &name) const
{
    for (const auto *domain : _domains)
        if (!blank(domain->name()) && !blank(name) && strcasecmp(domain->name().ascii(), name.ascii()) == 0)
            return domain->smarthost();
    return false;
}

size_t DomainGroup::domains(const std::function<void(const Domain *domain)> &callback) const
{
    for (const auto *domain : _domains)
        callback(domain);
    return _domains.size();
}

void DomainGroup::refresh(const Responses::Settings &settings)
{
    _patterns.refresh(settings);
}

} // namespace Status
