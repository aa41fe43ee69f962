#pragma once
/*
 * The pauses of one delivery-state object (`Paused`) and the difference between
 * two of them (`PauseChanges`), which becomes the "paused" and "resumed" events
 * of the object's monitors. Built from the settings' pause rows on the main loop
 * whenever a snapshot is installed or an object is made; the rows of this server
 * are filed before the cluster-wide ones.
 */
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "local/pauses.h"
#include "status/base/tag.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Status
{

class ExtWatcher;
class Subject;
class Watcher;

/**
 * The pauses that apply to one object: whether everything is paused, the pauses
 * without tag (this server's first, then by id) and the pauses per tag (each tag
 * keeps the first pause filed for it). Each constructor selects the rows of its
 * own scope; "none" is a null pointer. The object is paused when everything is
 * or an untagged pause exists; a tag is paused when the tag index holds it.
 */
class Paused : private Local::Pauses::Extractor
{
public:
    /// The delivery-wide set of the root: rows without source and target.
    explicit Paused(const Local::Pauses &pauses);
    /// A pool.
    Paused(const Local::Pauses &pauses, int pool, std::nullptr_t);
    /// A pool towards one remote IP.
    Paused(const Local::Pauses &pauses, int pool, const Norvander::Dns::IpAddress &remote);
    /// A pool towards a domain group, given the group's names.
    Paused(const Local::Pauses &pauses, int pool, const std::set<Norvander::Dns::Hostname> &aliases);
    /// A sending MTA.
    Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local, std::nullptr_t);
    /// A sending MTA towards one remote IP.
    Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local,
           const Norvander::Dns::IpAddress &remote);
    /// A sending MTA towards a domain group, given the group's names.
    Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local,
           const std::set<Norvander::Dns::Hostname> &aliases);
    /// A remote IP.
    Paused(const Local::Pauses &pauses, std::nullptr_t, const Norvander::Dns::IpAddress &remote);
    /// A domain group: rows without source whose target domain is one of the names.
    Paused(const Local::Pauses &pauses, std::nullptr_t, const std::set<Norvander::Dns::Hostname> &aliases);

    /// Files one pause: without tag to the untagged list, with a tag to the tag index
    /// unless that tag holds a pause already whose id is zero exactly when this one's is.
    void process(const std::string &tag, const Local::Paused &pause) override;
    ~Paused() override;

    /// The change test of a refresh: same everything flag, same number of untagged
    /// pauses with ids zero or non-zero position by position, same tag texts in
    /// order with the same rule for the ids. Other fields are not compared.
    bool operator==(const Paused &other) const;

    /// Announces the whole set to one watcher: a `Event` for every untagged pause, then
    /// one for every tag pause in tag order, all with the message alone.
    template <typename Event> void sendto(const Subject *node, const Watcher *watcher) const;
    /// The same for a monitor of one tag: the untagged pauses, then those of the tag.
    template <typename Event> void sendto(const Subject *node, const Watcher *watcher, const Tag &tag) const;

    bool everything() const { return _everything; }
    bool paused() const { return _everything || !_untagged.empty(); }
    bool paused(const Tag &tag) const { return _tagged.find(tag) != _tagged.end(); }
    const std::vector<Local::Paused> &untagged() const { return _untagged; }
    const std::multimap<Tag, Local::Paused> &tagged() const { return _tagged; }

private:
    /// Files the rows that match, this server's before the cluster's, and sorts the untagged ones.
    template <typename Match> void select(const Local::Pauses &pauses, Match match);
    /// The same once per name of a group, the names outside the row loops, for rows whose target is the name.
    template <typename Match>
    void select(const Local::Pauses &pauses, const std::set<Norvander::Dns::Hostname> &aliases, Match match);
    /// Offers the matching rows to `process`: this server's in row order, then the cluster's.
    template <typename Match> void file(const Local::Pauses &pauses, Match match);

    bool _everything = false;
    std::vector<Local::Paused> _untagged;
    /// By tag text, byte-wise.
    std::multimap<Tag, Local::Paused> _tagged;
};

/// The difference between an object's current pause set and the one being
/// installed; made on the stack for one `sendto`.
class PauseChanges
{
public:
    PauseChanges(const Paused &old, const Paused &current) : _old(old), _new(current) {}
    virtual ~PauseChanges() = default;

    /// Sends the "paused" and "resumed" events of the change through the object's
    /// watchers: untagged ones with the message alone, tagged ones with their tag.
    void sendto(const Subject *node, const ExtWatcher *watcher) const;

    const Paused &old() const { return _old; }
    const Paused &current() const { return _new; }

private:
    const Paused &_old;
    const Paused &_new;
};

} // namespace Status
