#include "status/domains/domaingroups.h"

#include "database/saver.h"
#include "foundation/event/loop.h"
#include "identifier/expirabledomain.h"
#include "local/remoteips.h"
#include "status/counters/context.h"
#include "status/domains/domain.h"
#include "status/domains/owner.h"

#include <algorithm>

namespace Status
{

namespace
{

/// What a cleanup step does to every group it visits, whether the group stays or goes.
void tidy(DomainGroup &group)
{
    group.noips().cleanup();
    group.notsecure().cleanup();
    group.nobody().cleanup();
    group.expired().cleanup();
    group.queue().cleanup();
}

/**
 * One bounded round-robin step over a container of groups: at most `max` of them from the cursor on, each tidied
 * and erased (after `forget`) when nothing uses it any more; returns how many went.
 */
template <typename Container, typename Group, typename Forget>
size_t sweep(Container &container, typename Container::iterator &cursor, unsigned long max, Group group, Forget forget)
{
    size_t removed = 0;
    for (size_t visits = std::min<size_t>(max, container.size()); visits > 0 && !container.empty(); --visits)
    {
        if (cursor == container.end()) cursor = container.begin();
        // past the group before it may go
        auto current = cursor++;
        DomainGroup &visited = group(*current);
        tidy(visited);
        if (visited.used()) continue;
        forget(&visited);
        container.erase(current);
        ++removed;
    }
    return removed;
}

} // namespace

// The base of the matchers.

DomainGroupMatcher::DomainGroupMatcher(DomainRoot *root) : _root(root), _cursor(_groups.end()) {}

DomainGroupMatcher::~DomainGroupMatcher() = default;

DomainGroup *DomainGroupMatcher::create(const Norvander::Dns::Hostname &name,
                                        const Identifier::ExpirableDomain &identity)
{
    DomainGroup::Owner *owner = this;
    return &_groups.emplace_back(_root, name, identity, owner);
}

DomainGroup *DomainGroupMatcher::update(DomainGroup *group, const Norvander::Dns::Hostname &name,
                                        Identifier::ExpirableDomain &identity)
{
    double now = _root->context()->loop()->now();
    for (;;)
    {
        if (group->update(identity)) return group;
        // the addresses of every member that still belongs, without the expired ones
        for (const Domain *domain : group->members())
            if (belongs(group, domain)) identity.ips.add(domain->ips(), now);
        DomainGroup *other = match(name, identity, false);
        if (other == nullptr || other == group)
        {
            DomainGroup *made = create(name, identity);
            group->split(made);
            return made;
        }
        group->split(other);
        group = other;
    }
}

DomainGroup *DomainGroupMatcher::claim(DomainGroup *found, const Norvander::Dns::Hostname &name,
                                       Identifier::ExpirableDomain &identity, bool update)
{
    if (found == nullptr) return create(name, identity);
    return update ? this->update(found, name, identity) : found;
}

size_t DomainGroupMatcher::cleanup(unsigned long max)
{
    return sweep(
        _groups, _cursor, max, [](DomainGroup &group) -> DomainGroup & { return group; },
        [this](DomainGroup *group) { remove(group); });
}

DomainGroupMatchers::DomainGroupMatchers(DomainRoot *root)
    : patterns(root), ranges(root), identities(root), order{&patterns, &ranges, &identities}
{
}

DomainGroupMatchers::~DomainGroupMatchers() = default;

// The registry.

DomainGroups::DomainGroups(DomainRoot *root) : _root(root), _matchers(root), _cursor(_errors.end()) {}

DomainGroups::~DomainGroups()
{
    // the error groups first, then the matchers from the last one
    _errors.clear();
}

namespace
{

/// Calls `visit` for every group of the matchers in order, then for every error group.
template <typename Matchers, typename Errors, typename Visit>
void every(Matchers &matchers, Errors &errors, Visit visit)
{
    for (auto *matcher : matchers.order)
        for (auto &group : matcher->groups())
            visit(group);
    for (auto &[name, group] : errors)
        visit(group);
}

/// Calls `visit` for every group of the matchers in order.
template <typename Matchers, typename Visit> void matched(Matchers &matchers, Visit visit)
{
    for (auto *matcher : matchers.order)
        for (auto &group : matcher->groups())
            visit(group);
}

} // namespace

void DomainGroups::notify(const Events::Message &message) const
{
    every(_matchers, _errors, [&message](const DomainGroup &group) { group.Watchable::notify(message); });
}

void DomainGroups::notify(const Tag &tag, const Events::Message &message) const
{
    every(_matchers, _errors, [&](const DomainGroup &group) { group.Watchable::notify(tag, message); });
}

bool DomainGroups::monitored(bool tagged) const
{
    for (const DomainGroupMatcher *matcher : _matchers.order)
        for (const DomainGroup &group : matcher->groups())
            if (group.Watchable::monitored(tagged)) return true;
    return std::any_of(_errors.begin(), _errors.end(),
                       [tagged](const auto &entry) { return entry.second.Watchable::monitored(tagged); });
}

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Identifier::MX &mx,
                               const Identifier::Ips &ips)
{
    Identifier::ExpirableDomain identity(mx, ips);
    for (DomainGroupMatcher *matcher : _matchers.order)
        if (DomainGroup *group = matcher->match(name, identity, true)) return group;
    // the MX/IP matcher always gives one
    return nullptr;
}

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Local::RemoteIps &ips)
{
    return get(name, Identifier::MX(), Identifier::Ips(ips, name, _root->context()->loop()->now()));
}

DomainGroup *DomainGroups::get(const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error)
{
    // a later failure of the name keeps the group of the first, with its error
    return &_errors.try_emplace(name, _root, name, error).first->second;
}

void DomainGroups::refresh(const Local::Pauses &pauses)
{
    every(_matchers, _errors, [&pauses](DomainGroup &group) { group.refresh(pauses); });
}

void DomainGroups::refresh(const Capacity::Settings &settings)
{
    every(_matchers, _errors, [&settings](DomainGroup &group) { group.refresh(settings); });
}

void DomainGroups::refresh(const Local::Errors &errors)
{
    every(_matchers, _errors, [&errors](DomainGroup &group) { group.refresh(errors); });
}

void DomainGroups::refresh(const Responses::Settings &settings)
{
    matched(_matchers, [&settings](DomainGroup &group) { group.refresh(settings); });
}

void DomainGroups::refresh(const Local::IpRangeGroups &groups)
{
    _matchers.ranges.refresh(groups);
}

void DomainGroups::refresh(const Local::MxPatternGroups &groups)
{
    _matchers.patterns.refresh(groups);
}

void DomainGroups::runqueues()
{
    matched(_matchers, [](DomainGroup &group) { group.onExpired(); });
}

void DomainGroups::release(bool all)
{
    matched(_matchers, [all](DomainGroup &group) { group.release(all); });
}

void DomainGroups::release(const Tag &tag)
{
    matched(_matchers, [&tag](DomainGroup &group) { group.release(tag); });
}

void DomainGroups::catchup(const Watcher *watcher, bool aliases) const
{
    every(_matchers, _errors, [=](const DomainGroup &group) { group.catchup(watcher, aliases); });
}

void DomainGroups::catchup(const Watcher *watcher, const Tag &tag, bool aliases) const
{
    every(_matchers, _errors, [&](const DomainGroup &group) { group.catchup(watcher, tag, aliases); });
}

size_t DomainGroups::operator()(const std::function<void(const DomainGroup &group)> &callback) const
{
    for (const auto &[name, group] : _errors)
        callback(group);
    matched(_matchers, [&callback](const DomainGroup &group) { callback(group); });
    return size();
}

size_t DomainGroups::size() const
{
    size_t total = _errors.size();
    for (const DomainGroupMatcher *matcher : _matchers.order)
        total += matcher->groups().size();
    return total;
}

void DomainGroups::save(Database::Saver *saver)
{
    every(_matchers, _errors,
          [saver](DomainGroup &group)
          {
              for (Error &error : group.errors().errors())
              {
                  uint64_t hits = error.hits;
                  error.hits = 0;
                  error.occurrences += hits;
                  saver->error(error.id, hits);
              }
          });
}

size_t DomainGroups::cleanup(unsigned long max)
{
    size_t removed = 0;
    unsigned long budget = max;
    // the budget shrinks by the groups removed, not by those visited
    for (DomainGroupMatcher *matcher : _matchers.order)
    {
        size_t gone = matcher->cleanup(budget);
        budget -= gone;
        removed += gone;
    }
    removed += sweep(
        _errors, _cursor, max - removed, [](auto &entry) -> DomainGroup & { return entry.second; },
        [](DomainGroup *) {});
    return removed;
}

} // namespace Status
