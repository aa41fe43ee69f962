#include "status/monitors/watchers.h"

#include "status/counters/context.h"

namespace Status
{

void Watchers::notify(const Events::Message &message) const
{
    _context->watchable().notify(message);
    for (const auto *watcher : _related)
    {
        if (watcher == nullptr) break;
        watcher->notify(message);
    }
}

void Watchers::notify(const Tag &tag, const Events::Message &message) const
{
    _context->watchable().notify(tag, message);
    for (const auto *watcher : _related)
    {
        if (watcher == nullptr) break;
        watcher->notify(tag, message);
    }
}

bool Watchers::monitored(bool tagged) const
{
    // Tag subscriptions anywhere raise the root's count, so without it no tagged monitor can exist.
    if (tagged && _context->monitors() == 0) return false;
    if (_context->watchable().Watchable::monitored(tagged)) return true;
    for (const auto *watcher : _related)
    {
        if (watcher == nullptr) break;
        if (watcher->monitored(tagged)) return true;
    }
    return false;
}

} // namespace Status
