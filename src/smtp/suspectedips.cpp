/*
 * Counts connections and failed logins per client address and turns them into a time before which
 * a client is not greeted. Both counting paths first try to update an existing entry under the
 * shared read lock, and take the write lock only to insert a missing one. A timer on the table's
 * loop removes expired entries.
 */
#include "smtp/suspectedips.h"

#include "foundation/event/loop.h"

namespace Smtp
{

using Norvander::Toolbox::ReadLock;
using Norvander::Toolbox::WriteLock;

// A null loop marks the table as disabled, and add() and fail() return on it before they reach
// now(), which needs a loop.
SuspectedIps::SuspectedIps(Norvander::Event::Loop *loop, bool enabled)
    : _loop(enabled ? loop : nullptr), _timer(_loop, 60.0, 60.0, this)
{
}

SuspectedIps::~SuspectedIps()
{
    _timer.stop();
}

double SuspectedIps::now() const
{
    return _loop->now();
}

double SuspectedIps::add(const Norvander::Dns::IpAddress &address)
{
    if (_loop == nullptr) return 0;
    double result = updateAttempt(address);
    // A result of 0 means the address is unknown, so an entry has to be inserted.
    if (result > 0) return result;
    const double stamp = now();
    WriteLock lock(_lock);
    auto &entry = _entries[address];
    // Looked up again because another worker may have inserted the address between the two locks.
    if (!entry) entry = std::make_unique<LoginAttempt>(0, stamp);
    entry->attempts.fetch_add(1);
    entry->touch(stamp);
    return stamp + entry->penalty();
}

void SuspectedIps::fail(const Norvander::Dns::IpAddress &address)
{
    if (_loop == nullptr) return;
    if (updateFailure(address)) return;
    const double stamp = now();
    WriteLock lock(_lock);
    // another worker may have inserted it meanwhile: that entry wins, this failure goes uncounted
    auto &entry = _entries[address];
    if (!entry) entry = std::make_unique<LoginAttempt>(1, stamp);
}

double SuspectedIps::updateAttempt(const Norvander::Dns::IpAddress &address)
{
    ReadLock lock(_lock);
    auto found = _entries.find(address);
    if (found == _entries.end()) return 0;
    const double stamp = now();
    found->second->attempts.fetch_add(1);
    found->second->touch(stamp);
    return stamp + found->second->penalty();
}

bool SuspectedIps::updateFailure(const Norvander::Dns::IpAddress &address)
{
    ReadLock lock(_lock);
    auto found = _entries.find(address);
    if (found == _entries.end()) return false;
    found->second->failures.fetch_add(1);
    found->second->touch(now());
    return true;
}

bool SuspectedIps::expired(double now)
{
    ReadLock lock(_lock);
    for (const auto &[address, entry] : _entries)
        if (entry->expired(now)) return true;
    return false;
}

void SuspectedIps::onExpired()
{
    const double stamp = now();
    // Scanning under the read lock first spares the workers the exclusive lock when there is
    // nothing to remove.
    if (!expired(stamp)) return;
    WriteLock lock(_lock);
    for (auto entry = _entries.begin(); entry != _entries.end();)
        entry = entry->second->expired(stamp) ? _entries.erase(entry) : std::next(entry);
}

const LoginAttempt *SuspectedIps::find(const Norvander::Dns::IpAddress &address)
{
    ReadLock lock(_lock);
    auto found = _entries.find(address);
    return found == _entries.end() ? nullptr : found->second.get();
}

} // namespace Smtp
