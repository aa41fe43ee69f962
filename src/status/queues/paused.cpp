#include "status/queues/paused.h"

#include "local/source.h"
#include "status/counters/watchable.h"
#include "status/monitors/events.h"

#include <algorithm>

#include <strings.h>

namespace Status
{

namespace
{

bool untargeted(const Local::Pause &pause)
{
    return !pause.target().hasDomain() && !pause.target().hasAddress();
}

/// A pause of every message from everywhere to everywhere, or one of the tag only.
bool deliverywide(const Local::Pause &pause)
{
    return pause.source().empty() && untargeted(pause);
}

/// This server's pauses first, then the cluster's, each by id (unsigned).
bool before(const Local::Paused &a, const Local::Paused &b)
{
    if (a.cluster != b.cluster) return !a.cluster;
    return static_cast<uint64_t>(a.id) < static_cast<uint64_t>(b.id);
}

/// The ids compared by the change test: only whether a pause is there.
bool alike(const Local::Paused &a, const Local::Paused &b)
{
    return (a.id == 0) == (b.id == 0);
}

/// A row towards the domain of one of a group's names, the letter case of the ASCII forms ignored.
bool towards(const Local::Pause &pause, const Norvander::Dns::Hostname &alias)
{
    const char *name = pause.target().hostname.ascii();
    return pause.target().hasDomain() && name != nullptr && alias.ascii() != nullptr &&
           strcasecmp(name, alias.ascii()) == 0;
}

} // namespace

template <typename Match> void Paused::file(const Local::Pauses &pauses, Match match)
{
    for (const auto &pause : pauses.serverPauses())
        if (match(pause))
            process(pause.tag(), Local::Paused(static_cast<int64_t>(pause.id()), pause.target().hostname, false));
    for (const auto &pause : pauses.clusterPauses())
        if (match(pause))
            process(pause.tag(), Local::Paused(static_cast<int64_t>(pause.id()), pause.target().hostname, true));
}

template <typename Match>
void Paused::select(const Local::Pauses &pauses, const std::set<Norvander::Dns::Hostname> &aliases, Match match)
{
    _everything = pauses.everything().id != 0;
    // alias by alias, so that a tag paused towards two names keeps the pause of the first name
    for (const auto &alias : aliases)
        file(pauses, [&](const Local::Pause &pause) { return towards(pause, alias) && match(pause); });
    std::stable_sort(_untagged.begin(), _untagged.end(), before);
}

template <typename Match> void Paused::select(const Local::Pauses &pauses, Match match)
{
    _everything = pauses.everything().id != 0;
    file(pauses, match);
    std::stable_sort(_untagged.begin(), _untagged.end(), before);
}

Paused::Paused(const Local::Pauses &pauses)
{
    select(pauses, deliverywide);
}

Paused::Paused(const Local::Pauses &pauses, int pool, std::nullptr_t)
{
    // A row that names an address is the address's, also when it names a pool too.
    select(pauses,
           [pool](const Local::Pause &pause)
           {
               const auto &source = pause.source();
               return !source.hasAddress() && source.pool == pool && untargeted(pause);
           });
}

Paused::Paused(const Local::Pauses &pauses, int pool, const Norvander::Dns::IpAddress &remote)
{
    select(pauses,
           [pool, &remote](const Local::Pause &pause)
           {
               const auto &source = pause.source();
               return !source.hasAddress() && source.pool == pool && pause.target().hasAddress() &&
                      pause.target().ip == remote;
           });
}

Paused::Paused(const Local::Pauses &pauses, int pool, const std::set<Norvander::Dns::Hostname> &aliases)
{
    select(pauses, aliases,
           [pool](const Local::Pause &pause) { return !pause.source().hasAddress() && pause.source().pool == pool; });
}

Paused::Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local,
               const std::set<Norvander::Dns::Hostname> &aliases)
{
    select(pauses, aliases,
           [&local](const Local::Pause &pause) { return pause.source().hasAddress() && pause.source().ip == local; });
}

Paused::Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local, std::nullptr_t)
{
    select(pauses,
           [&local](const Local::Pause &pause)
           {
               const auto &source = pause.source();
               return source.hasAddress() && source.ip == local && untargeted(pause);
           });
}

Paused::Paused(const Local::Pauses &pauses, std::nullptr_t, const std::set<Norvander::Dns::Hostname> &aliases)
{
    // the aliases are ordered without regard to case by the ASCII form, so a lookup compares the names that way
    select(pauses,
           [&aliases](const Local::Pause &pause)
           {
               const auto &name = pause.target().hostname;
               return pause.source().empty() && name.ascii() != nullptr && *name.ascii() != '\0' &&
                      aliases.count(name) > 0;
           });
}

Paused::Paused(const Local::Pauses &pauses, const Norvander::Dns::IpAddress &local,
               const Norvander::Dns::IpAddress &remote)
{
    select(pauses,
           [&](const Local::Pause &pause)
           {
               return pause.source().hasAddress() && pause.source().ip == local && pause.target().hasAddress() &&
                      pause.target().ip == remote;
           });
}

Paused::Paused(const Local::Pauses &pauses, std::nullptr_t, const Norvander::Dns::IpAddress &remote)
{
    select(pauses, [&](const Local::Pause &pause)
           { return pause.source().empty() && pause.target().hasAddress() && pause.target().ip == remote; });
}

Paused::~Paused() = default;

void Paused::process(const std::string &tag, const Local::Paused &pause)
{
    if (tag.empty())
    {
        _untagged.push_back(pause);
        return;
    }
    Tag key{Norvander::JSON::Value(tag)};
    auto [first, last] = _tagged.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (alike(it->second, pause)) return;
    _tagged.emplace_hint(last, key, pause);
}

bool Paused::operator==(const Paused &other) const
{
    if (_everything != other._everything) return false;
    if (_untagged.size() != other._untagged.size() || _tagged.size() != other._tagged.size()) return false;
    if (!std::equal(_untagged.begin(), _untagged.end(), other._untagged.begin(), alike)) return false;
    return std::equal(_tagged.begin(), _tagged.end(), other._tagged.begin(),
                      [](const auto &a, const auto &b) { return a.first == b.first && alike(a.second, b.second); });
}

template <typename Event> void Paused::sendto(const Subject *node, const Watcher *watcher) const
{
    for (const auto &pause : _untagged)
        watcher->notify(Event(node, pause));
    for (const auto &[tag, pause] : _tagged)
        watcher->notify(Event(node, tag, pause));
}

template <typename Event> void Paused::sendto(const Subject *node, const Watcher *watcher, const Tag &tag) const
{
    for (const auto &pause : _untagged)
        watcher->notify(Event(node, pause));
    auto [first, last] = _tagged.equal_range(tag);
    for (auto it = first; it != last; ++it)
        watcher->notify(Event(node, it->first, it->second));
}

namespace
{

/// Whether the index holds a pause for the tag with the same cluster flag.
bool holds(const std::multimap<Tag, Local::Paused> &index, const Tag &tag, const Local::Paused &pause)
{
    auto [first, last] = index.equal_range(tag);
    for (auto it = first; it != last; ++it)
        if (it->second.cluster == pause.cluster) return true;
    return false;
}

} // namespace

void PauseChanges::sendto(const Subject *node, const ExtWatcher *watcher) const
{
    // A whole-delivery pause is the root's to announce; a node tells of it only where it hides the node's tag
    // pauses, and it has no record of its own here.
    if (!_old.paused())
    {
        if (!_new.untagged().empty())
            watcher->notify(Events::Paused(node, _new.untagged().front()));
        else if (_new.everything() && !_new.tagged().empty())
            watcher->notify(Events::Paused(node, Local::Paused()));
    }
    else if (!_new.paused())
        watcher->notify(Events::Resumed(node, _old.untagged().empty() ? Local::Paused() : _old.untagged().front()));
    for (const auto &[tag, pause] : _new.tagged())
        if (!holds(_old.tagged(), tag, pause)) watcher->notify(tag, Events::Paused(node, tag, pause));
    for (const auto &[tag, pause] : _old.tagged())
        if (!holds(_new.tagged(), tag, pause)) watcher->notify(tag, Events::Resumed(node, tag, pause));
}

// The one event of a catch-up of pauses.
template void Paused::sendto<Events::Paused>(const Subject *node, const Watcher *watcher) const;
template void Paused::sendto<Events::Paused>(const Subject *node, const Watcher *watcher, const Tag &tag) const;

} // namespace Status
