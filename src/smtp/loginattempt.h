#pragma once
#include <atomic>
#include <cstdint>

namespace Smtp
{

/**
 * What the server knows of one client address: connections and failed logins
 * counted, and when it was last seen. Workers update an entry concurrently under
 * the table's read lock, so the counts and `last` are atomic (two nearly equal
 * stamps may overwrite each other, which is harmless).
 */
class LoginAttempt
{
public:
    LoginAttempt(uint64_t failures, double now) : failures(failures), last(now) {}
    virtual ~LoginAttempt() = default;

    /// Seconds before a new connection is greeted: 2 to the power of the failures, at most 10.
    double penalty() const;
    /// Entries with failures are kept for 15 minutes after the last activity, others for one.
    bool expired(double now) const;
    void touch(double now);

    std::atomic<uint64_t> attempts{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<double> last;
};

} // namespace Smtp
