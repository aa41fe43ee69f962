#pragma once
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/toolbox/readwritelock.h"
#include "smtp/loginattempt.h"

#include <map>
#include <memory>

namespace Norvander::Event
{
class Loop;
}

namespace Smtp
{

/**
 * The process-wide table of client addresses with their failed logins, which
 * slows password guessing down: a new connection from an address that failed is
 * greeted only after a delay that doubles with every failure, up to 10 seconds.
 * Every worker calls `add` and `fail`; lookups and updates take the read lock,
 * inserts and the minutely clean-up (on the table's own loop) the write lock.
 * A disabled table records nothing and delays nobody.
 */
class SuspectedIps : private Norvander::Event::TimerHandler
{
public:
    SuspectedIps(Norvander::Event::Loop *loop, bool enabled);
    SuspectedIps(const SuspectedIps &) = delete;
    SuspectedIps &operator=(const SuspectedIps &) = delete;
    virtual ~SuspectedIps();

    /// Counts a connection; the time before which it is not greeted (0 when disabled).
    double add(const Norvander::Dns::IpAddress &address);
    /// Counts a failed login.
    void fail(const Norvander::Dns::IpAddress &address);

    /// For a known address: attempts + 1 and now plus its penalty; 0 for an unknown one.
    double updateAttempt(const Norvander::Dns::IpAddress &address);
    /// For a known address: failures + 1, true; false for an unknown one.
    bool updateFailure(const Norvander::Dns::IpAddress &address);
    bool expired(double now);

    /// Removes the entries whose lifetime has passed.
    void onExpired() override;

    /// For inspection: the counts of an address, or none.
    const LoginAttempt *find(const Norvander::Dns::IpAddress &address);

    /// The time of the table's loop, which stamps the entries and the results of `add`.
    double now() const;

private:
    Norvander::Event::Loop *_loop;
    std::map<Norvander::Dns::IpAddress, std::unique_ptr<LoginAttempt>> _entries;
    Norvander::Toolbox::ReadWriteLock _lock;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace Smtp
