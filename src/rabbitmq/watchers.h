#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "status/base/message.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{

class Watcher;

/**
 * The console-event relay of the broker layer: broker threads queue their events
 * here, and the main loop passes them to the subscribers (the delivery state's
 * root while the console watches it). Built and destroyed on the main loop.
 */
class Watchers : private Norvander::Event::SyncHandler
{
public:
    /// Wakes `loop`, the main loop, for the events.
    explicit Watchers(Norvander::Event::Loop *loop);
    Watchers(const Watchers &) = delete;
    Watchers &operator=(const Watchers &) = delete;
    ~Watchers();

    /// Main loop. The subscriber is not owned and stays until removed.
    void add(Watcher *watcher);
    /// Main loop; nothing when it is not subscribed.
    void remove(Watcher *watcher);

    /// Any thread: how many subscribe; threads build no event while it is 0.
    long count() const { return _count.load(std::memory_order_relaxed); }
    /// Any thread: every subscriber gets the event on the main loop, in the order events were sent.
    void send(const Events::Message &event);

    /// Main loop, at shutdown: no more deliveries; the events still waiting are dropped.
    void stop();

private:
    void onSynchronize() override;

    std::vector<Watcher *> _watchers;
    std::atomic<long> _count = 0;
    std::mutex _mutex;
    std::vector<Events::Message> _events;
    Norvander::Event::SyncWatcher _wakeup;
};

} // namespace RabbitMQ
