#pragma once
/*
 * The registry of the domain groups (`DomainGroups`) and the three matchers that
 * decide which group a resolved domain joins, asked in this fixed order: the
 * operator's MX-pattern groups, the operator's IP-range groups, and the automatic
 * grouping by equal MX or address identity, which always yields a group. Domains
 * whose resolution failed get a per-name error group kept apart from the
 * matchers. The registry passes settings, queue runs, releases, monitor events and
 * saves on to every group and removes idle groups in bounded cleanup steps. Owned
 * by the root; main loop only.
 */
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/iprange.h"
#include "dns/organization.h"
#include "identifier/ips.h"
#include "identifier/mx.h"
#include "status/base/message.h"
#include "status/counters/watchable.h"
#include "status/domains/domaingroup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Capacity
{
class Settings;
}

namespace Database
{
class Saver;
}

namespace Identifier
{
class ExpirableDomain;
class Ips;
class MX;
class NormalizedMxs;
} // namespace Identifier

namespace Local
{
class Errors;
class IpRangeGroups;
class MxPatternGroups;
class Pauses;
class RemoteIps;
} // namespace Local

namespace Responses
{
class Settings;
}

namespace Status
{

class Domain;
class DomainRoot;

/**
 * One wildcard MX host pattern, such as "mx*.example.com": the organizational domain at its end is compared
 * literally (without regard to case), each label in front of it by fnmatch, one label per label pattern. Also
 * built alone by the console's pattern test.
 */
class MxPattern
{
public:
    /// Throws the organizational domain's error ("No organization found", "null domain").
    explicit MxPattern(const char *text);
    virtual ~MxPattern();

    /// Whether the host falls under the pattern; never fails.
    bool matches(const Norvander::Dns::Hostname &host) const;

private:
    Norvander::Dns::Organization _organization;
    size_t _length;
    std::vector<std::string> _labels;
};

/// One operator's group of MX patterns, in the settings' text order.
class MxPatternGroup
{
public:
    MxPatternGroup(uint64_t id, std::string name);
    virtual ~MxPatternGroup();

    uint64_t id;
    std::string name;
    std::vector<MxPattern> patterns;
};

/// One operator's group of IP ranges, in the settings' text order.
class IpRangeGroup
{
public:
    IpRangeGroup(uint64_t id, std::string name);
    virtual ~IpRangeGroup();

    uint64_t id;
    std::string name;
    std::vector<Norvander::Dns::IpRange> ranges;
};

/**
 * The base of the three matchers: owns the groups it made (in creation order, never moving), makes new ones,
 * rebuilds or splits a found group that no longer fits a domain, and cleans its groups up. A group reaches it only
 * as its `DomainGroup::Owner`.
 */
class DomainGroupMatcher : private DomainGroup::Owner
{
public:
    explicit DomainGroupMatcher(DomainRoot *root);
    DomainGroupMatcher(const DomainGroupMatcher &) = delete;
    DomainGroupMatcher &operator=(const DomainGroupMatcher &) = delete;

    bool belongs(DomainGroup *group, const Domain *domain) const override = 0;
    using DomainGroup::Owner::catchup;
    /// A new group owned by the matcher, at the end of its list; subclasses call this first, then register it.
    virtual DomainGroup *create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity);
    /// Forgets the group's keys; called just before the group is destroyed.
    virtual void remove(DomainGroup *group) = 0;
    /// Destroys the groups the matcher made.
    virtual ~DomainGroupMatcher();
    /**
     * The matcher's group for the identity, made when the matcher claims the identity and has none yet; null when
     * it does not claim it. With `update` a found group goes through `update` first.
     */
    virtual DomainGroup *match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                               bool update) = 0;
    /// Visits at most `max` groups from where the previous step stopped; returns the number removed.
    virtual size_t cleanup(unsigned long max);

    /// The group the domain belongs in, starting from a found group: splits or replaces groups that do not fit.
    DomainGroup *update(DomainGroup *group, const Norvander::Dns::Hostname &name,
                        Identifier::ExpirableDomain &identity);

    /// The groups in creation order.
    const std::list<DomainGroup> &groups() const { return _groups; }
    std::list<DomainGroup> &groups() { return _groups; }

protected:
    /// What `match` returns once the matcher claims the identity: the found group (through `update` when asked),
    /// else a new one.
    DomainGroup *claim(DomainGroup *found, const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                       bool update);

    DomainRoot *_root;
    std::list<DomainGroup> _groups;
    /// Where the next cleanup step goes on; at the end it starts with the first group.
    std::list<DomainGroup>::iterator _cursor;
};

/// The operator's MX-pattern groups: a domain whose MX hosts all fall under one pattern group joins its group.
class MxPatternMatcher : public DomainGroupMatcher
{
public:
    explicit MxPatternMatcher(DomainRoot *root);
    bool belongs(DomainGroup *group, const Domain *domain) const override;
    /// The pattern group's id and name.
    void catchup(const Watcher *watcher, DomainGroup *group) const override;
    DomainGroup *create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity) override;
    void remove(DomainGroup *group) override;
    ~MxPatternMatcher() override;
    DomainGroup *match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                       bool update) override;

    /// The first pattern group with a pattern that matches the host, or null.
    const MxPatternGroup *find(const Norvander::Dns::Hostname &host) const;
    /// The pattern group of every host of the list, or null (also for an empty list).
    const MxPatternGroup *find(const Identifier::NormalizedMxs &mxs) const;
    /// Installs new pattern groups; existing ones keep their place, domain groups stay where they are.
    void refresh(const Local::MxPatternGroups &groups);

private:
    std::list<MxPatternGroup> _patterns;
    std::map<const MxPatternGroup *, DomainGroup *> _registered;
};

/// The operator's IP-range groups: a domain whose addresses all lie in one range group joins its group.
class IpRangeMatcher : public DomainGroupMatcher
{
public:
    explicit IpRangeMatcher(DomainRoot *root);
    bool belongs(DomainGroup *group, const Domain *domain) const override;
    DomainGroup *create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity) override;
    void remove(DomainGroup *group) override;
    ~IpRangeMatcher() override;
    DomainGroup *match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                       bool update) override;

    /// The first range group that holds every address of the set, or null (also for an empty set).
    const IpRangeGroup *find(const Identifier::Ips &ips) const;
    /// The range group under which the domain group is registered, or null.
    const IpRangeGroup *find(const DomainGroup *group) const;
    /// Installs new range groups; existing ones keep their place, domain groups stay where they are.
    void refresh(const Local::IpRangeGroups &groups);

private:
    std::list<IpRangeGroup> _ranges;
    std::map<const IpRangeGroup *, DomainGroup *> _registered;
};

/// The automatic grouping: by an equal MX identity, else by an equal address identity, else a new group.
class MxIpMatcher : public DomainGroupMatcher
{
public:
    explicit MxIpMatcher(DomainRoot *root);
    bool belongs(DomainGroup *group, const Domain *domain) const override;
    DomainGroup *create(const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity) override;
    void remove(DomainGroup *group) override;
    ~MxIpMatcher() override;
    /// Never null.
    DomainGroup *match(const Norvander::Dns::Hostname &name, Identifier::ExpirableDomain &identity,
                       bool update) override;

private:
    std::map<Identifier::MX, DomainGroup *> _mxs;
    std::map<Identifier::Ips, DomainGroup *> _ips;
};

/// The three matchers, and the order in which the registry asks them.
class DomainGroupMatchers
{
public:
    explicit DomainGroupMatchers(DomainRoot *root);
    DomainGroupMatchers(const DomainGroupMatchers &) = delete;
    DomainGroupMatchers &operator=(const DomainGroupMatchers &) = delete;
    /// The MX/IP matcher first, then the IP-range and the MX-pattern matcher.
    virtual ~DomainGroupMatchers();

    MxPatternMatcher patterns;
    IpRangeMatcher ranges;
    MxIpMatcher identities;
    /// MX patterns, IP ranges, MX/IP.
    const std::array<DomainGroupMatcher *, 3> order;
};

/**
 * All domain groups: those of the three matchers and the per-name groups of failed resolutions. As a watcher it
 * forwards to every group, matcher groups first.
 */
class DomainGroups : public ExtWatcher
{
public:
    /// The matchers start empty; the root then hands them the operator's range and pattern groups.
    explicit DomainGroups(DomainRoot *root);
    DomainGroups(const DomainGroups &) = delete;
    DomainGroups &operator=(const DomainGroups &) = delete;
    /// The error groups first, then the matchers.
    ~DomainGroups() override;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    /// The group of a resolved domain; never null.
    DomainGroup *get(const Norvander::Dns::Hostname &name, const Identifier::MX &mx, const Identifier::Ips &ips);
    /// The group of a domain on override addresses; never null.
    DomainGroup *get(const Norvander::Dns::Hostname &name, const Local::RemoteIps &ips);
    /// The error group of the name, made with the first error; never null.
    DomainGroup *get(const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error);

    /// To every group, error groups included.
    void refresh(const Local::Pauses &pauses);
    void refresh(const Capacity::Settings &settings);
    void refresh(const Local::Errors &errors);
    /// To the matcher groups only.
    void refresh(const Responses::Settings &settings);
    /// Rebuild the configured groups of one matcher.
    void refresh(const Local::IpRangeGroups &groups);
    void refresh(const Local::MxPatternGroups &groups);

    /// Runs the queue of every matcher group.
    void runqueues();
    /// Every matcher group drops its messages in memory (with `all` also its parking), or those with the tag.
    void release(bool all);
    void release(const Tag &tag);
    /// Every group's state to a newly connected monitor, matcher groups first; with `aliases` their names too.
    void catchup(const Watcher *watcher, bool aliases) const;
    void catchup(const Watcher *watcher, const Tag &tag, bool aliases) const;

    /// The error groups, then the groups of each matcher in order; returns the number of groups.
    size_t operator()(const std::function<void(const DomainGroup &group)> &callback) const;
    size_t size() const;

    /// Reports the hits of every forced error of every group since the last save, and resets them.
    void save(Database::Saver *saver);
    /// One cleanup step over the matchers and the error groups; returns the number removed.
    size_t cleanup(unsigned long max);

    DomainGroupMatchers &matchers() { return _matchers; }
    const DomainGroupMatchers &matchers() const { return _matchers; }

private:
    DomainRoot *_root;
    DomainGroupMatchers _matchers;
    /// By name, without regard to case.
    std::map<Norvander::Dns::Hostname, DomainGroup> _errors;
    /// Where the next cleanup step goes on among the error groups.
    std::map<Norvander::Dns::Hostname, DomainGroup>::iterator _cursor;
};

} // namespace Status

namespace Events
{

/// "mxpatterngroup": the operator's pattern group of a domain group, with its "id" and "name"; no "to".
class MxPatternGroup : public Message
{
public:
    explicit MxPatternGroup(const Status::MxPatternGroup &group);
    ~MxPatternGroup() override;
};

} // namespace Events
