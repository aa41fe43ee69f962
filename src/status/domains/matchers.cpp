// The three ways a resolved domain finds its group: the operator's MX-pattern groups, the operator's IP-range
// groups, and equal MX or address identities.
#include "identifier/expirabledomain.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroups.h"

#include <algorithm>
#include <exception>

namespace Status
{

namespace
{

void append(std::vector<MxPattern> &patterns, const std::string &text)
{
    patterns.emplace_back(text.c_str());
}

void append(std::vector<Norvander::Dns::IpRange> &ranges, const std::string &text)
{
    ranges.emplace_back(text.data(), text.size());
}

/**
 * Installs the operator's groups of one kind: a group that stays keeps its place and its registration with its new
 * name and contents; new ones go at the end; those that went lose their registration, while the domain groups
 * registered under them live on. A text that does not build is left out.
 */
template <typename Group, typename Item, typename Rows, typename Texts>
void install(std::list<Group> &groups, std::vector<Item> Group::*contents,
             std::map<const Group *, DomainGroup *> &registered, const Rows &rows, Texts texts)
{
    for (const auto &row : rows.groups())
    {
        auto found = std::find_if(groups.begin(), groups.end(), [&row](const Group &g) { return g.id == row.id(); });
        // The list keeps its elements in place, so a pointer to a group stays a valid key in the
        // registered map while other groups come and go.
        Group &group = found == groups.end() ? groups.emplace_back(row.id(), row.name()) : *found;
        group.name = row.name();
        auto &items = group.*contents;
        items.clear();
        for (const std::string &text : texts(row))
        {
            // The try stands inside the loop so that a text that throws costs only itself and the
            // rest of the row is still read.
            try
            {
                append(items, text);
            }
            catch (const std::exception &)
            {
                // the loader keeps only texts that build; one that does not anyway is skipped
            }
        }
    }
    // With ids 1, 2, 3 installed and rows 2, 3, 4, the loop above has left 1, 2, 3, 4; this one
    // drops 1, so the order ends as 2, 3, 4.
    for (auto it = groups.begin(); it != groups.end();)
    {
        bool kept = std::any_of(rows.groups().begin(), rows.groups().end(),
                                [id = it->id](const auto &row) { return row.id() == id; });
        if (kept)
        {
            ++it;
            continue;
        }
        // Must come before the list erase: the key is the group's address, which dangles
        // afterwards and could be reused by a later group, which would then inherit the
        // registration.
        registered.erase(&*it);
        it = groups.erase(it);
    }
}

/// The group registered under the key, null when none.
template <typename Key> DomainGroup *under(const std::map<const Key *, DomainGroup *> &map, const Key *key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

/// The key under which the group is registered, null when none.
template <typename Key>
const Key *registration(const std::map<const Key *, DomainGroup *> &map, const DomainGroup *group)
{
    // Searches by value, so the cost grows with the number of registrations. A group whose entry
    // was taken over by a newer one is not found, and its removal leaves the newer entry alone.
    for (const auto &[key, registered] : map)
        if (registered == group) return key;
    return nullptr;
}

} // namespace

// MX patterns.

MxPatternMatcher::MxPatternMatcher(DomainRoot *root) : DomainGroupMatcher(root) {}

MxPatternMatcher::~MxPatternMatcher() = default;

// The first match in list order wins, so a host that fits patterns of two groups counts for the
// one installed earlier.
const MxPatternGroup *MxPatternMatcher::find(const Norvander::Dns::Hostname &host) const
{
    for (const MxPatternGroup &group : _patterns)
        for (const MxPattern &pattern : group.patterns)
            if (pattern.matches(host)) return &group;
    return nullptr;
}

// All MX hosts must lead to the same pattern group: if two hosts find group A and the third finds
// B or nothing, the result is null. An empty set gives null before front() is read.
const MxPatternGroup *MxPatternMatcher::find(const Identifier::NormalizedMxs &mxs) const
{
    if (mxs.empty()) return nullptr;
    const MxPatternGroup *found = find(mxs.servers().front().host());
    if (found == nullptr) return nullptr;
    for (size_t i = 1; i < mxs.size(); ++i)
        if (find(mxs.servers()[i].host()) != found) return nullptr;
    return found;
}

// Both sides are looked up again in the current patterns, so the answer follows a refresh,
// whatever is registered.
bool MxPatternMatcher::belongs(DomainGroup *group, const Domain *domain) const
{
    return find(domain->mx().mxs()) == find(group->identity().mx.mxs());
}

void MxPatternMatcher::catchup(const Watcher *watcher, DomainGroup *group) const
{
    if (const MxPatternGroup *found = find(group->identity().mx.mxs())) watcher->notify(Events::MxPatternGroup(*found));
}

DomainGroup *MxPatternMatcher::create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity)
{
    DomainGroup *group = DomainGroupMatcher::create(name, identity);
    // Replaces an earlier entry of the pattern group, so later matches are offered the newest
    // domain group.
    if (const MxPatternGroup *found = find(identity.mx.mxs())) _registered[found] = group;
    return group;
}

void MxPatternMatcher::remove(DomainGroup *group)
{
    if (const MxPatternGroup *key = registration(_registered, group)) _registered.erase(key);
}

DomainGroup *MxPatternMatcher::match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                                     bool update)
{
    // a domain known only by its own addresses never joins a pattern group
    if (!identity.mx.mxs().records()) return nullptr;
    const MxPatternGroup *found = find(identity.mx.mxs());
    // Two kinds of miss differ here: with no pattern group the answer is null at once, while a
    // pattern group without a registered domain group goes to claim as null.
    return found == nullptr ? nullptr : claim(under(_registered, found), name, identity, update);
}

void MxPatternMatcher::refresh(const Local::MxPatternGroups &groups)
{
    install(_patterns, &MxPatternGroup::patterns, _registered, groups,
            [](const Local::MxPatternGroup &row) -> const std::set<std::string> & { return row.patterns(); });
}

// IP ranges.

IpRangeMatcher::IpRangeMatcher(DomainRoot *root) : DomainGroupMatcher(root) {}

IpRangeMatcher::~IpRangeMatcher() = default;

namespace
{

bool within(const IpRangeGroup &group, const Norvander::Dns::IpAddress &address)
{
    return std::any_of(group.ranges.begin(), group.ranges.end(),
                       [&address](const Norvander::Dns::IpRange &range) { return range.contains(address); });
}

bool within(const IpRangeGroup &group, const Identifier::Ips &ips)
{
    // all_of is true for an empty list, so without the first test a domain without addresses would
    // fall into the first range group.
    return !ips.empty() &&
           std::all_of(ips.begin(), ips.end(),
                       [&group](const Identifier::ExpirableIp &ip) { return within(group, ip.address); });
}

} // namespace

// One range group must hold every address: with one address only in A's ranges and another only in
// B's, neither group is found.
const IpRangeGroup *IpRangeMatcher::find(const Identifier::Ips &ips) const
{
    for (const IpRangeGroup &group : _ranges)
        if (within(group, ips)) return &group;
    return nullptr;
}

const IpRangeGroup *IpRangeMatcher::find(const DomainGroup *group) const
{
    return registration(_registered, group);
}

// Asks the registration, not the group's own addresses, and then tests the domain against the
// ranges as they are now. Once the range group has been uninstalled, no domain belongs any more.
bool IpRangeMatcher::belongs(DomainGroup *group, const Domain *domain) const
{
    const IpRangeGroup *found = find(group);
    return found != nullptr && within(*found, domain->ips());
}

DomainGroup *IpRangeMatcher::create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity)
{
    DomainGroup *group = DomainGroupMatcher::create(name, identity);
    if (const IpRangeGroup *found = find(identity.ips)) _registered[found] = group;
    return group;
}

void IpRangeMatcher::remove(DomainGroup *group)
{
    if (const IpRangeGroup *key = find(group)) _registered.erase(key);
}

DomainGroup *IpRangeMatcher::match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                                   bool update)
{
    const IpRangeGroup *found = find(identity.ips);
    return found == nullptr ? nullptr : claim(under(_registered, found), name, identity, update);
}

void IpRangeMatcher::refresh(const Local::IpRangeGroups &groups)
{
    install(_ranges, &IpRangeGroup::ranges, _registered, groups,
            [](const Local::IpRangeGroup &row) -> const std::set<std::string> & { return row.ranges(); });
}

// Equal MX or address identities.

MxIpMatcher::MxIpMatcher(DomainRoot *root) : DomainGroupMatcher(root) {}

MxIpMatcher::~MxIpMatcher() = default;

bool MxIpMatcher::belongs(DomainGroup *group, const Domain *domain) const
{
    return group->identity().mx == domain->mx();
}

DomainGroup *MxIpMatcher::create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity)
{
    DomainGroup *group = DomainGroupMatcher::create(name, identity);
    // One group can be filed under both its MX set and its addresses, which lets match find it by
    // either. An equal key passes to the newest group.
    if (identity.mx.mxs().records()) _mxs.insert_or_assign(identity.mx, group);
    if (!identity.ips.empty()) _ips.insert_or_assign(identity.ips, group);
    return group;
}

void MxIpMatcher::remove(DomainGroup *group)
{
    // Compares the stored pointer rather than the group's identity, so keys since taken over by
    // another group stay.
    std::erase_if(_mxs, [group](const auto &entry) { return entry.second == group; });
    std::erase_if(_ips, [group](const auto &entry) { return entry.second == group; });
}

DomainGroup *MxIpMatcher::match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                                bool update)
{
    DomainGroup *found = nullptr;
    if (identity.mx.mxs().records())
        if (auto it = _mxs.find(identity.mx); it != _mxs.end()) found = it->second;
    // Addresses are tried only when the MX set gave nothing: a domain with an unknown MX set but
    // the addresses of a known group is still offered that group.
    if (found == nullptr && !identity.ips.empty())
        if (auto it = _ips.find(identity.ips); it != _ips.end()) found = it->second;
    // A miss reaches claim too, as a null group.
    return claim(found, name, identity, update);
}

} // namespace Status
