#pragma once
/*
 * How a node's pauses and forced errors become the events of its monitors: the bodies of `Paused::sendto`,
 * `PauseChanges::sendto`, `Errors::changes` and `Errors::sendto`. They are templates over the node's type, so the
 * source of each node that announces its sets includes this and instantiates them for its own type; the queues
 * thereby name no node.
 */
#include "status/counters/watchable.h"
#include "status/monitors/events.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"

namespace Status
{

template <typename Event, typename Node> void Paused::sendto(const Node *node, const Watcher *watcher) const
{
    for (const auto &pause : _untagged)
        watcher->notify(Event(node, pause));
    for (const auto &[tag, pause] : _tagged)
        watcher->notify(Event(node, tag, pause));
}

template <typename Event, typename Node>
void Paused::sendto(const Node *node, const Watcher *watcher, const Tag &tag) const
{
    for (const auto &pause : _untagged)
        watcher->notify(Event(node, pause));
    auto [first, last] = _tagged.equal_range(tag);
    for (auto it = first; it != last; ++it)
        watcher->notify(Event(node, it->first, it->second));
}

template <typename Node> void PauseChanges::sendto(const Node *node, const ExtWatcher *watcher) const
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

template <typename Node> void Errors::changes(const Node *node, const Errors &current, const ExtWatcher &watchers) const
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

template <typename Node> void Errors::sendto(const Node *node, const Watcher *watcher) const
{
    for (const Error *error : _untagged)
        watcher->notify(Events::Blocked(node, *error));
    for (const auto &[tag, error] : _tagged)
        watcher->notify(Events::Blocked(node, tag, *error));
}

template <typename Node> void Errors::sendto(const Node *node, const Watcher *watcher, const Tag &tag) const
{
    for (const Error *error : _untagged)
        watcher->notify(Events::Blocked(node, *error));
    auto [from, to] = _tagged.equal_range(tag);
    for (auto it = from; it != to; ++it)
        watcher->notify(Events::Blocked(node, it->first, *it->second));
}

} // namespace Status
