#include "rabbitmq/watchers.h"

#include "rabbitmq/watcher.h"

#include <algorithm>

namespace RabbitMQ
{

Watchers::Watchers(Norvander::Event::Loop *loop) : _wakeup(loop, this) {}

Watchers::~Watchers()
{
    stop();
}

void Watchers::add(Watcher *watcher)
{
    _watchers.push_back(watcher);
    _count.fetch_add(1, std::memory_order_relaxed);
}

void Watchers::remove(Watcher *watcher)
{
    auto found = std::find(_watchers.begin(), _watchers.end(), watcher);
    if (found == _watchers.end()) return;
    _watchers.erase(found);
    _count.fetch_sub(1, std::memory_order_relaxed);
}

void Watchers::send(const Events::Message &event)
{
    std::lock_guard lock(_mutex);
    _events.push_back(event);
    // under the mutex: stop() stops the wake-up under it too, so no sender meets a half-stopped watcher
    _wakeup.synchronize();
}

void Watchers::stop()
{
    std::vector<Events::Message> dropped;
    std::lock_guard lock(_mutex);
    _wakeup.stop();
    dropped.swap(_events);
}

void Watchers::onSynchronize()
{
    std::vector<Events::Message> events;
    {
        std::lock_guard lock(_mutex);
        events.swap(_events);
    }
    // a subscriber may unsubscribe (itself or another) while it is sent to: walk a copy, and skip the gone
    const std::vector<Watcher *> watchers = _watchers;
    for (Watcher *watcher : watchers)
        for (const auto &event : events)
        {
            if (std::find(_watchers.begin(), _watchers.end(), watcher) == _watchers.end()) break;
            watcher->send(event);
        }
}

} // namespace RabbitMQ
