#include "status/domains/patterns.h"

#include "database/snapshot.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"

namespace Status
{

namespace
{

/// The rules of the settings that can apply to a group holding these aliases, in the settings' order. The
/// aliases are ordered without regard to case by their ASCII form, so one lookup finds a rule's domain whichever
/// form or case either side was written in.
std::shared_ptr<const PatternList> select(const Responses::Settings *settings,
                                          const std::set<Norvander::Dns::Hostname> &names)
{
    auto list = std::make_shared<PatternList>();
    if (settings == nullptr) return list;
    for (const auto &pattern : settings->patterns())
    {
        const auto &domain = pattern->domain();
        bool everywhere = domain.utf8() == nullptr || *domain.utf8() == '\0';
        if (everywhere || names.count(domain) > 0) list->push_back(pattern);
    }
    return list;
}

} // namespace

Patterns::Patterns(Context *context, DomainGroup *group) : _group(group)
{
    const auto &snapshot = context->snapshot();
    _list.store(select(snapshot == nullptr ? nullptr : snapshot->responses().get(), group->names()));
}

Patterns::~Patterns() = default;

void Patterns::refresh(const Responses::Settings &settings)
{
    // built whole before the one store, so a match on a worker sees either list, never a part of one
    _list.store(select(&settings, _group->names()));
}

std::shared_ptr<Responses::Matches> Patterns::match(const Norvander::Dns::IpAddress &local, const char *text,
                                                    int pool) const
{
    auto list = _list.load();
    auto matches = std::make_shared<Responses::Matches>();
    for (const auto &pattern : *list)
    {
        if (!pattern->match(local, text, pool)) continue;
        matches->add(pattern);
        if (pattern->final()) break;
    }
    return matches;
}

} // namespace Status
