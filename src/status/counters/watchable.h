#pragma once
/*
 * What lets the web console follow the delivery state live: the receivers of
 * events (`Watcher`, `ExtWatcher`), the base of every object a console monitor
 * can subscribe to (`Watchable`) and the one-second ticker that reports each
 * completed second to the object's monitors.
 *
 * Everything here lives on the main loop: subscriptions, ticks, catch-ups and
 * one-off events. A monitor's own `notify` only queues the event for its socket,
 * so calling it from the main loop is safe. Owners keep watched objects alive
 * (a monitored object counts as in use) and move subscriptions with `transfer`
 * before they merge objects; a watchable destroyed all the same (at shutdown)
 * tells each of its monitors that it is gone, so none keeps a dangling pointer.
 * The console's monitor comes to the watchables through the `Monitor` interface.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "status/base/tag.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Events
{
class Message;
}

namespace Status
{

/// A receiver of console events: a console monitor, a view of some of an
/// object's monitors, or a forwarder to many objects' monitors.
class Watcher
{
public:
    virtual ~Watcher() = default;
    /// Main loop; the receiver keeps what it needs of the event (its JSON is shared).
    virtual void notify(const Events::Message &message) const = 0;
};

/// A watcher that also forwards events of one tag and tells whether anybody
/// listens, so that callers can skip building events nobody would receive.
class ExtWatcher : public Watcher
{
public:
    using Watcher::notify;
    virtual void notify(const Tag &tag, const Events::Message &message) const = 0;
    /// Whether a monitor follows all messages or, with `tagged`, any tag too.
    virtual bool monitored(bool tagged) const = 0;
};

class Watchable;

/**
 * A console monitor as the watchables see it: a receiver of events that follows
 * one object, for all messages or for one tag, and may be replaying the last
 * minute of it. The console's monitor implements it; tests use a recording one.
 * Watchables hold it without owning it: a monitor unsubscribes before it goes.
 */
class Monitor : public Watcher
{
public:
    /// The second it replays next, 0 while it follows live. Live ticks skip a replaying monitor.
    virtual long position() const = 0;
    /// Leaves the object it followed so far, subscribes to `watchable` (which sends it the
    /// catch-up) and remembers it; with `history` it then replays the last minute. Main loop.
    virtual void subscribe(Watchable *watchable, bool history) = 0;
    virtual void subscribe(Watchable *watchable, const Tag &tag, bool history) = 0;
    /// The object it follows is being destroyed: forget it without calling it again.
    virtual void gone(Watchable *watchable) = 0;
};

/**
 * The one-second clock of a watched object: reports every completed second to
 * its parent exactly once and in order. At the loop's lowest priority a lag of
 * up to 4 seconds is made up one second per idle moment, a longer one at once.
 * Exists only while its object has subscribers; destroying it stops both watchers.
 */
class Ticker : private Norvander::Event::TimerHandler, private Norvander::Event::IdleHandler
{
public:
    /// What the ticker reports to: the watched object.
    class Parent
    {
    public:
        virtual void onTick(long second) = 0;

    protected:
        ~Parent() = default;
    };

    /// Starts one second behind the loop's current second.
    Ticker(Parent *parent, Norvander::Event::Loop *loop);
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    /// Reports the next second when it has completed, else stops the idle watcher.
    void tick();
    /// Every timer expiry: makes up a lag of more than 4 seconds at once, else lets the idle watcher tick.
    void onExpired() override;
    /// One second per idle moment.
    void onIdle() override;

    /// The next second to report.
    int64_t next() const { return _next; }

private:
    using TimerHandler::onExpired;

public:
    virtual ~Ticker();

private:
    Norvander::Event::TimerWatcher _timer;
    Norvander::Event::IdleWatcher _idle;
    Parent *_parent;
    /// The next second to report.
    int64_t _next;
    Norvander::Event::Loop *_loop;
};

/**
 * The base of every delivery-state object that a console monitor can follow.
 * A monitor subscribes for all messages or for one tag; it first gets the
 * object's catch-up (`onConnected`) and then, once per completed second, the
 * object's report (`onOutdated`), plus the one-off events sent with `notify`.
 * Main loop only. The monitors are not owned; a monitor unsubscribes before it goes.
 */
class Watchable : public Ticker::Parent, public ExtWatcher
{
public:
    explicit Watchable(Norvander::Event::Loop *loop);
    Watchable(const Watchable &) = delete;
    Watchable &operator=(const Watchable &) = delete;

    void onTick(long second) override;
    ~Watchable() override;
    /// To every monitor, for all messages and of every tag (once per tag subscription).
    void notify(const Events::Message &message) const override;
    /// To the monitors for all messages and to those of the tag.
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;
    /// True at the first subscription, false when the last one ends.
    virtual void onMonitored(bool monitored) { (void)monitored; }
    /// The object's catch-up for one new subscriber; may throw, and the subscription is then not made.
    virtual void onConnected(Watcher *watcher) = 0;
    virtual void onConnected(Watcher *watcher, const Tag &tag) = 0;
    /// The object's report of one second; `history` (a replayed second) leaves out every gauge.
    virtual void onOutdated(Watcher *watcher, long second, bool history) = 0;
    virtual void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) = 0;

    /// Catch-up first, then the subscription; always true.
    bool subscribe(Monitor *monitor);
    bool subscribe(const Tag &tag, Monitor *monitor);
    /// Ends every subscription of the monitor, for all messages and of every tag.
    void unsubscribe(Monitor *monitor);
    /// Re-subscribes every monitor to `other` through the monitor's own call without history
    /// (so `other` sends each its catch-up) and stops ticking.
    void transfer(Watchable *other);

    Norvander::Event::Loop *loop() const { return _loop; }
    /// Null while nobody watches; a replaying monitor stops at the ticker's next second.
    const Ticker *ticker() const { return _ticker.get(); }
    Ticker *ticker() { return _ticker.get(); }

private:
    /// After a subscription: the first one starts the ticker.
    void watch();

    Norvander::Event::Loop *_loop;
    /// By tag text, byte-wise; equal tags in subscription order.
    std::multimap<Tag, Monitor *> _tagged;
    /// For all messages, in subscription order; a monitor may stand twice.
    std::vector<Monitor *> _monitors;
    /// Present exactly while there is a subscription of either kind.
    std::unique_ptr<Ticker> _ticker;
};

/// The monitors of one watchable that follow all messages, as one watcher for a
/// tick's report; monitors that replay history are skipped. Made on the stack.
class ActiveMonitors : public Watcher
{
public:
    explicit ActiveMonitors(const std::vector<Monitor *> &monitors) : _monitors(monitors) {}
    ~ActiveMonitors() override = default;
    void notify(const Events::Message &message) const override;

private:
    const std::vector<Monitor *> &_monitors;
};

/// The monitors of one tag of a watchable, as one watcher. Made on the stack.
class TagMonitors : public Watcher
{
public:
    using Iterator = std::multimap<Tag, Monitor *>::const_iterator;

    /// `skip`: leave out monitors that replay history (set for a tick's report).
    TagMonitors(Iterator begin, Iterator end, bool skip) : _begin(begin), _end(end), _skip(skip) {}
    ~TagMonitors() override = default;
    void notify(const Events::Message &message) const override;

private:
    Iterator _begin;
    Iterator _end;
    bool _skip;
};

} // namespace Status
