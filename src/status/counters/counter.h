#pragma once
/*
 * Per-second ring counters on the clock of an event loop: `Counter` keeps the
 * counts of the last N seconds with their running total and peak, and
 * `RuntimeCounter` the long-term minute, hour and day windows with a grand
 * total. Counting costs a constant amount of work; nothing is summed while mail
 * flows. Main loop only: no locks and no atomics.
 *
 * It is the library status_counters, which links: status_base, dns, foundation_event, foundation_json.
 */
#include "foundation/event/loop.h"

#include <array>
#include <cstdint>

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
    void add(uint64_t value) { add(value, second()); }
    /// Counts `value` in `now`, the current second, which the caller read once for several rings.
    void add(uint64_t value, int64_t now);
    void increment() { add(1); }
    /// The count of one second.
    uint64_t read(long second) const;
    /// Expires the seconds that have left the window and brings the ring to the current second.
    void advance() const { advance(second()); }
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

    /// The loop's current second.
    int64_t second() const { return static_cast<int64_t>(_loop->now()); }

private:
    void advance(int64_t now) const;
    static size_t slot(int64_t second) { return static_cast<size_t>(static_cast<uint64_t>(second) % N); }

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

template <unsigned long N> Counter<N>::Counter(Norvander::Event::Loop *loop) : _loop(loop), _last(second()) {}

template <unsigned long N> void Counter<N>::advance(int64_t now) const
{
    if (now == _last) return;
    if (_total == 0)
    {
        // Every slot is zero already; nothing to expire.
    }
    else if (now - _last > static_cast<int64_t>(N) - 1)
    {
        // Untouched for a whole window: clearing at once bounds the work by the ring's size.
        _slots.fill(0);
        _total = 0;
    }
    else
    {
        // With the clock set back (now < last) nothing expires.
        for (int64_t i = _last + 1; i <= now; ++i)
        {
            _total -= _slots[slot(i)];
            _slots[slot(i)] = 0;
        }
        if (_peak < _total) _peak = _total;
    }
    _last = now;
}

template <unsigned long N> void Counter<N>::add(uint64_t value, int64_t now)
{
    advance(now);
    _slots[slot(now)] += value;
    _total += value;
    if (_peak < _total) _peak = _total;
}

template <unsigned long N> uint64_t Counter<N>::read(long second) const
{
    // A slot that was not advanced past `second` may still hold the count of a second one window earlier.
    if (this->second() - second > static_cast<int64_t>(N) - 1 || _last < second) return 0;
    return _slots[slot(second)];
}

} // namespace Status
