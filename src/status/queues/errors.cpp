/*
 * Files forced errors for one object and turns them into monitor events. Rows enter through
 * process, which stores each in the owned list and puts a pointer to it in the untagged or the
 * per-tag index; lookups and events then read those indexes. Called on the old set, changes
 * reports the step to its replacement, while sendto reports a set as it stands.
 */
#include "status/queues/errors.h"

#include "status/counters/watchable.h"
#include "status/monitors/events.h"

namespace Status
{

namespace
{

/// The same rule as far as a monitor can tell: the hit counts are not part of it.
bool same(const Error &a, const Error &b)
{
    // The local IP is not compared either, so a row that differs only in its source address counts
    // as the same rule.
    return a.id == b.id && a.alias == b.alias && a.code.equals(b.code) && a.extended.equals(b.extended) &&
           a.description.equals(b.description) && a.cluster == b.cluster;
}

} // namespace

Error::Error(const Local::Error &row)
    : ForcedError{row.id, row.domain, row.code, row.extended, row.description, row.cluster}, local(row.source.ip),
      occurrences(row.occurrences)
{
}

Errors::~Errors() = default;

void Errors::process(const std::string &tag, const Local::Error &error)
{
    // List elements never move, so this pointer stays valid while later rows are added; a vector's
    // growth would break both indexes.
    Error *added = &_errors.emplace_back(error);
    if (tag.empty())
        _untagged.push_back(added);
    else
        _tagged.emplace(Tag(Norvander::JSON::Value(tag)), added);
}

bool Errors::contains(const Error &error) const
{
    for (const Error *candidate : _untagged)
        if (same(*candidate, error)) return true;
    return false;
}

bool Errors::contains(const Tag &tag, const Error &error) const
{
    auto [first, last] = _tagged.equal_range(tag);
    for (auto it = first; it != last; ++it)
        if (same(*it->second, error)) return true;
    return false;
}

bool Errors::operator==(const Errors &other) const
{
    if (_errors.empty() && other._errors.empty()) return true;
    // The loops below look from this side only, so without the size test {A} would equal {A, B}.
    if (_untagged.size() != other._untagged.size() || _tagged.size() != other._tagged.size()) return false;
    for (const Error *error : _untagged)
        if (!other.contains(*error)) return false;
    for (const auto &[tag, error] : _tagged)
        if (!other.contains(tag, *error)) return false;
    return true;
}

// This is the old set and current the new one. If rule 7 gets another code, neither set contains
// the other's version: the old one goes out as unblocked first, then the new one as blocked, so a
// monitor ends with the rule in force.
void Errors::changes(const Subject *node, const Errors &current, const ExtWatcher &watchers) const
{
    for (const auto *error : _untagged)
        if (!current.contains(*error)) watchers.notify(Events::Unblocked(node, *error));
    for (const auto *error : current._untagged)
        if (!contains(*error)) watchers.notify(Events::Blocked(node, *error));
    for (const auto &[tag, error] : _tagged)
        if (!current.contains(tag, *error)) watchers.notify(tag, Events::Unblocked(node, tag, *error));
    for (const auto &[tag, error] : current._tagged)
        if (!contains(tag, *error)) watchers.notify(tag, Events::Blocked(node, tag, *error));
}

void Errors::sendto(const Subject *node, const Watcher *watcher) const
{
    for (const Error *error : _untagged)
        watcher->notify(Events::Blocked(node, *error));
    for (const auto &[tag, error] : _tagged)
        watcher->notify(Events::Blocked(node, tag, *error));
}

void Errors::sendto(const Subject *node, const Watcher *watcher, const Tag &tag) const
{
    for (const Error *error : _untagged)
        watcher->notify(Events::Blocked(node, *error));
    // An unknown tag gives an empty range, so its monitor gets just the untagged errors.
    auto [from, to] = _tagged.equal_range(tag);
    for (auto it = from; it != to; ++it)
        watcher->notify(Events::Blocked(node, it->first, *it->second));
}

} // namespace Status
