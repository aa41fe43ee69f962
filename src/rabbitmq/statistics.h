#pragma once
/*
 * The retry statistics: how many retries wait in the delayed queues, by the
 * second in which each comes back, in total, per recipient domain and per tag.
 * One thread ("rabbit-statistics") with its own loop owns the counters; any
 * thread adds items through a short hand-over under the mutex. Once a second,
 * while the console watches the broker layer, the counts go to it as an
 * Events::Statistics event.
 */
#include "dns/hostname.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/monitor.h"
#include "rabbitmq/watchable.h"
#include "status/base/message.h"
#include "status/base/tag.h"
#include "status/base/tags.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace RabbitMQ
{

class Outboxes;
class Watchers;

/**
 * A ring of 1024 per-second counts with a running total: slot t mod 1024 holds
 * the count of second t, for the seconds current ... current + 1023. Reading
 * moves it forward to its clock's now, so its fields change also through a const
 * reference. The clock's thread only.
 */
class Counter
{
public:
    static constexpr int64_t window = 1024;

    explicit Counter(Norvander::Event::Loop *clock);
    virtual ~Counter() = default;

    /// Brings the ring forward to second `now`; an earlier second changes nothing.
    void update(long now) const;
    /// Counts one item due in `second`; an item due before the current second is not counted.
    void increment(long second);
    /// The number of items counted in the window, after moving forward to now.
    int64_t total() const;
    /// The count of second current + offset, offset 0 ... 1023; does not move forward.
    int64_t at(int offset) const;
    /// The first second of the window.
    long current() const { return static_cast<long>(_current); }

private:
    /// The clock's cached time, in whole seconds.
    long now() const;

    Norvander::Event::Loop *_clock;
    mutable int64_t _current;
    mutable std::array<int64_t, window> _slots{};
    mutable int64_t _total = 0;
};

/**
 * The counters of the retries that wait in the delayed queues. Built on the
 * publisher set's thread; `start` runs its loop on a thread of its own, the
 * destructor stops that loop on its thread and joins it.
 */
class Statistics : public Norvander::Event::SyncHandler, public Norvander::Event::TimerHandler, public Watchable
{
public:
    /// One retry to count.
    struct Info
    {
        Norvander::Dns::Hostname domain;
        Status::Tags tags;
        /// The second in which the retry comes back.
        double due;
    };

    using Domains = std::map<Norvander::Dns::Hostname, Counter>;
    using Tags = std::map<Status::Tag, Counter>;

    /// The retry targets and the relay must outlive the statistics.
    Statistics(const Outboxes *targets, Watchers &relay);
    Statistics(const Statistics &) = delete;
    Statistics &operator=(const Statistics &) = delete;
    ~Statistics() override;

    /// Starts the thread "rabbit-statistics"; once.
    void start();
    /// Any thread: counts one retry that comes back in second `due`.
    void add(const Norvander::Dns::Hostname &domain, const Status::Tags &tags, long due);
    /// The body of the statistics thread: runs the loop until it is stopped.
    void run();

    /// The retry targets, from which callers learn the delay that a retry really gets.
    const Outboxes *targets() const { return _targets; }

    /// The statistics thread only.
    const Counter &totals() const { return _totals; }
    const Domains &domains() const { return _domains; }
    const Tags &tags() const { return _tags; }
    Norvander::Event::Loop *loop() { return &_loop; }

    /// The statistics thread, once a second while the console watches: the counts as an event.
    void onOutdated(Watchers &relay) override;

private:
    void onSynchronize() override;
    /// Every 60 seconds: counters that count nothing go.
    void onExpired() override;

    Norvander::Event::ThreadLoop _loop;
    Counter _totals;
    Domains _domains;
    Tags _tags;
    const Outboxes *_targets;
    std::mutex _mutex;
    std::thread _thread;
    Norvander::Event::SyncWatcher _wakeup;
    Norvander::Event::TimerWatcher _expiry;
    std::vector<Info> _pending;
    /// Set under the mutex by the destructor: the thread stops its watchers.
    bool _stopping = false;
    Monitor _monitor;
};

} // namespace RabbitMQ

namespace Events
{

/// The retry counts for the console: 1024 "totals" by second from now, "domains" and "tags" by total.
class Statistics : public Message
{
public:
    Statistics(const RabbitMQ::Counter &totals, const RabbitMQ::Statistics::Domains &domains,
               const RabbitMQ::Statistics::Tags &tags);
    ~Statistics() override = default;
};

} // namespace Events
