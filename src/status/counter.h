#pragma once
/*
 * Per-second ring counters on the clock of an event loop: `Counter` keeps the
 * counts of the last N seconds with their running total and peak, and
 * `RuntimeCounter` the long-term minute, hour and day windows with a grand
 * total. Counting costs a constant amount of work; nothing is summed while mail
 * flows. Main loop only: no locks and no atomics.
 */
#include <array>
#include <cstdint>

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

/**
 * A ring of N one-second slots timed by the loop's cached time, truncated to
 * whole seconds. A second outside the window, or later than the ring's last
 * advance, reads as 0. Expiring old seconds changes no count that can be read,
 * so advancing works on a const ring too.
 */
template <unsigned long N> class Counter
{
public:
    /// Total, peak and slots zero; the last second is the current one.
    explicit Counter(Norvander::Event::Loop *loop);
    virtual ~Counter() = default;

    /// Counts `value` in the current second.
    void add(uint64_t value);
    void increment() { add(1); }
    /// The count of one second.
    uint64_t read(long second) const;
    /// Expires the seconds that have left the window and brings the ring to the current second.
    void advance() const;
    /// The window's total after advancing.
    uint64_t value() const
    {
        advance();
        return _total;
    }

    /// The window's total as of the last advance.
    uint64_t total() const { return _total; }
    /// The highest total the window has held; never reset.
    uint64_t peak() const { return _peak; }
    /// The second up to which the ring has been advanced.
    int64_t last() const { return _last; }

private:
    Norvander::Event::Loop *_loop;
    mutable uint64_t _total = 0;
    mutable uint64_t _peak = 0;
    mutable int64_t _last;
    /// Slot s mod N holds the count of second s while s lies inside the window.
    mutable std::array<uint64_t, N> _slots{};
};

/// The long-term counters of the root (deliveries, consumed messages): the last
/// minute, hour and day with their peaks, and the total since start. Large (the
/// day holds a slot per second), so it lives only as a member of the root.
class RuntimeCounter
{
public:
    explicit RuntimeCounter(Norvander::Event::Loop *loop);
    virtual ~RuntimeCounter() = default;

    /// To all four parts.
    void add(uint64_t value);

    const Counter<60> &minute() const { return _minute; }
    const Counter<3600> &hour() const { return _hour; }
    const Counter<86400> &day() const { return _day; }
    uint64_t total() const { return _total; }

private:
    Counter<60> _minute;
    Counter<3600> _hour;
    Counter<86400> _day;
    uint64_t _total = 0;
};

} // namespace Status
