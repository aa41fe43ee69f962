#pragma once
#include <algorithm>
#include <cstdint>

namespace Status
{

/**
 * The outflow estimate of a queue in messages per second, exponentially
 * weighted over a window of `Seconds` seconds, on whole seconds of the loop's
 * clock. Arithmetic is single precision throughout, so that the limits a queue
 * derives from it come out the same on every build.
 */
template <unsigned long Seconds> class Throughput
{
    static_assert(Seconds > 0);

public:
    /// `start`: the whole second at which the queue was made.
    explicit Throughput(int64_t start) : second(start), start(start) {}
    Throughput(const Throughput &) = default;
    Throughput &operator=(const Throughput &) = default;
    virtual ~Throughput() = default;

    /// One message leaves the queue at whole second `now`. A message that opens a
    /// new second is counted in the second that just ended.
    void counted(int64_t now)
    {
        ++count;
        advance(now);
    }

    /// Folds the current second into the average once the clock has moved on.
    void fold(int64_t now) { advance(now); }

    /// Messages per second at whole second `now`. A queue younger than the window
    /// scales up what it has seen so far instead of averaging in the seconds
    /// before it existed.
    float estimate(int64_t now) const
    {
        const int64_t age = now - start;
        if (age > static_cast<int64_t>(Seconds) - 1) return average;
        const float window = static_cast<float>(Seconds);
        if (now == start || age < 0) return window * average + static_cast<float>(count);
        return average / (static_cast<float>(age) / window) + static_cast<float>(count) / window;
    }

    /// Adds this estimate to `other` (a queue taking over this one's work). The
    /// older average is weighted by how far its second lags, over the window.
    void merge(Throughput &other) const
    {
        const float window = static_cast<float>(Seconds);
        if (second < other.second)
            other.average += static_cast<float>(other.second - second) * average / window;
        else if (second == other.second)
            other.average += average;
        else
        {
            other.average = other.average * static_cast<float>(second - other.second) / window + average;
            other.second = second;
        }
        other.start = std::min(other.start, start);
    }

    float average = 0;
    /// Messages counted in the current second.
    uint64_t count = 0;
    int64_t second;
    int64_t start;

private:
    void advance(int64_t now)
    {
        if (now == second) return;
        const int64_t elapsed = now - second;
        const uint64_t seen = count;
        second = now;
        count = 0;
        // A clock set back starts a new second without weighting the average by a
        // negative span, which could turn it negative.
        if (elapsed < 0) return;
        if (elapsed > static_cast<int64_t>(Seconds))
        {
            average = 0;
            return;
        }
        const float f = static_cast<float>(elapsed) / static_cast<float>(Seconds);
        average = average * (1.0f - f) + static_cast<float>(seen) * f;
    }
};

/// How many messages a queue keeps in memory and from how many on new arrivals
/// from the outbox are parked once it parks.
struct QueueLimits
{
    uint64_t limit;
    uint64_t low;
};

/// About ten seconds of the estimated outflow, rounded to the nearest whole
/// message, at most `maximum`, never below one; the low mark is 80 % of it.
inline QueueLimits queueLimits(float estimate, uint64_t maximum)
{
    const float scaled = estimate * 10.0f + 0.5f;
    // Also catches a NaN, which compares false.
    uint64_t limit = scaled >= 1.0f ? static_cast<uint64_t>(std::min(scaled, 1.8e19f)) : 0;
    limit = std::min(limit, maximum);
    if (limit == 0) return {1, 1};
    const auto low = static_cast<uint64_t>(static_cast<float>(limit) * 0.8f);
    return {limit, std::max<uint64_t>(low, 1)};
}

} // namespace Status
