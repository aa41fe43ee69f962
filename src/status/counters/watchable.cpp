/*
 * Drives a once-a-second report for an object while monitors are subscribed to it, and passes
 * events on to them. The ticker hands over each whole second once it has ended, from idle time
 * when it can and in one burst when it has fallen behind. Untagged and tagged subscriptions are
 * kept apart, but share one ticker: the first subscription creates it, and it goes when none is
 * left.
 */
#include "status/counters/watchable.h"

#include "foundation/event/loop.h"
#include "status/base/message.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Status
{

namespace
{

/// The lowest priority of a libev loop: a tick waits for every other pending event.
constexpr int lowest = -2;

int64_t second(const Norvander::Event::Loop *loop)
{
    return static_cast<int64_t>(loop->now());
}

} // namespace

// Begins with the last second that has ended: at a loop time of 100.7, `_next` is 99.
Ticker::Ticker(Parent *parent, Norvander::Event::Loop *loop)
    : _timer(nullptr, 0.0, 1.0, this), _idle(nullptr, this), _parent(parent),
      _next(static_cast<int64_t>(loop->now() - 1.0)), _loop(loop)
{
    // libev takes a priority only from a stopped watcher.
    ev_set_priority(_timer.watcher(), lowest);
    ev_set_priority(_idle.watcher(), lowest);
    _timer.start(loop->loop());
}

Ticker::~Ticker() = default;

void Ticker::tick()
{
    // One second per idle call lets other events in between; the current second is held back
    // because it is still being counted.
    if (_next < second(_loop))
        _parent->onTick(_next++);
    else
        _idle.stop();
}

void Ticker::onExpired()
{
    int64_t now = second(_loop);
    // At now 105 with `_next` 100, seconds 100 to 104 are reported here at once, as a loop that
    // stays busy may never reach the idle watcher. With `_next` 101 the difference is 4 and the
    // idle watcher catches up.
    if (now - _next > 4)
    {
        while (_next < now)
            _parent->onTick(_next++);
    }
    else if (!_idle.loop())
    {
        _idle.start(_loop->loop());
    }
}

void Ticker::onIdle()
{
    tick();
}

Watchable::Watchable(Norvander::Event::Loop *loop) : _loop(loop) {}

Watchable::~Watchable()
{
    // Each monitor hears it once, however often it subscribed; none is called again.
    std::vector<Monitor *> monitors = std::exchange(_monitors, {});
    for (const auto &entry : std::exchange(_tagged, {}))
        monitors.push_back(entry.second);
    _ticker.reset();
    for (size_t i = 0; i < monitors.size(); ++i)
        if (std::find(monitors.begin(), monitors.begin() + i, monitors[i]) == monitors.begin() + i)
            monitors[i]->gone(this);
}

void Watchable::onTick(long second)
{
    if (!_monitors.empty())
    {
        ActiveMonitors active(_monitors);
        onOutdated(&active, second, false);
    }
    // One report per tag, shared by all monitors of that tag.
    for (auto run = _tagged.begin(); run != _tagged.end();)
    {
        // Jumps behind the last entry of the same tag, so entries for A, A and B give two reports.
        auto end = _tagged.upper_bound(run->first);
        TagMonitors view(run, end, true);
        onOutdated(&view, run->first, second, false);
        run = end;
    }
}

void Watchable::notify(const Events::Message &message) const
{
    for (Monitor *monitor : _monitors)
        monitor->notify(message);
    // A monitor subscribed under two tags hears the message twice, once per entry.
    for (const auto &[tag, monitor] : _tagged)
        monitor->notify(message);
}

void Watchable::notify(const Tag &tag, const Events::Message &message) const
{
    for (Monitor *monitor : _monitors)
        monitor->notify(message);
    auto [begin, end] = _tagged.equal_range(tag);
    for (auto entry = begin; entry != end; ++entry)
        entry->second->notify(message);
}

bool Watchable::monitored(bool tagged) const
{
    return !_monitors.empty() || (tagged && !_tagged.empty());
}

bool Watchable::subscribe(Monitor *monitor)
{
    // The catch-up may throw; the subscription is then not made.
    onConnected(monitor);
    _monitors.push_back(monitor);
    watch();
    return true;
}

bool Watchable::subscribe(const Tag &tag, Monitor *monitor)
{
    onConnected(monitor, tag);
    _tagged.emplace(tag, monitor);
    watch();
    return true;
}

void Watchable::watch()
{
    // An existing ticker means `onMonitored(true)` has been called already, so later subscriptions
    // stop here.
    if (_ticker) return;
    _ticker = std::make_unique<Ticker>(this, _loop);
    onMonitored(true);
}

// Takes out all of the monitor's subscriptions, tagged or not; the ticker stays while anyone else
// is subscribed.
void Watchable::unsubscribe(Monitor *monitor)
{
    std::erase(_monitors, monitor);
    std::erase_if(_tagged, [monitor](const auto &entry) { return entry.second == monitor; });
    if (monitored(true)) return;
    _ticker.reset();
    onMonitored(false);
}

void Watchable::transfer(Watchable *other)
{
    if (other == this) return;
    // Each monitor's own call leaves this object first, which must not find it here again.
    for (Monitor *monitor : std::exchange(_monitors, {}))
        monitor->subscribe(other, false);
    for (const auto &[tag, monitor] : std::exchange(_tagged, {}))
        monitor->subscribe(other, tag, false);
    _ticker.reset();
    // Reached even when there was no monitor to move, so `onMonitored(false)` can come without a
    // preceding true.
    onMonitored(false);
}

void ActiveMonitors::notify(const Events::Message &message) const
{
    for (Monitor *monitor : _monitors)
        if (monitor->position() == 0) monitor->notify(message);
}

void TagMonitors::notify(const Events::Message &message) const
{
    for (auto entry = _begin; entry != _end; ++entry)
        if (!_skip || entry->second->position() == 0) entry->second->notify(message);
}

} // namespace Status
