#pragma once
/*
 * The difference between an object's forced errors and the ones being
 * installed, as the "unblocked" and "blocked" events of its monitors. An
 * edited rule is both: it leaves with its old text and comes with its new one.
 */
#include "status/errors.h"
#include "status/events.h"
#include "status/watchable.h"

namespace Status
{

/// Made on the stack for one `sendto`, the stored set first.
class ErrorChanges
{
public:
    ErrorChanges(const Errors &old, const Errors &current) : _old(old), _new(current) {}

    /// Untagged "unblocked", untagged "blocked", then the tagged ones in the same order.
    template <typename Node> void sendto(const Node *node, const ExtWatcher &watchers) const
    {
        for (const auto *error : _old.untagged())
            if (!_new.contains(*error)) watchers.notify(Events::Unblocked(node, *error));
        for (const auto *error : _new.untagged())
            if (!_old.contains(*error)) watchers.notify(Events::Blocked(node, *error));
        for (const auto &[tag, error] : _old.tagged())
            if (!_new.contains(tag, *error)) watchers.notify(tag, Events::Unblocked(node, tag, *error));
        for (const auto &[tag, error] : _new.tagged())
            if (!_old.contains(tag, *error)) watchers.notify(tag, Events::Blocked(node, tag, *error));
    }

private:
    const Errors &_old;
    const Errors &_new;
};

} // namespace Status
