// An MTA's pair with a remote IP, until it lands: no connections; a reported error takes it offline (also
// without a failure record) until `revive`, and its next attempt is then one offline time after the error.
#include "status/mtaip.h"
#include "capacity/setting.h"
#include "database/snapshot.h"
#include "status/ip.h"
#include "status/mta.h"
#include "status/root.h"
#include "status/sender.h"
#include "status/doubles/journal.h"

#include <algorithm>

namespace Status
{

// Enters the pair in the remote IP's list on construction and takes it out on destruction, so the
// IP has to outlive the pair. One streak count drives the offline state: an error raises it and
// blocks the pair's groups, reviving zeroes it and unblocks them, and the offline and next-attempt
// answers are read from it. Connection counts are zero throughout, and releases leave everything
// as it is.
MtaIp::MtaIp(Root *root, Mta *mta, Ip *ip)
    : Watchable(root->loop()), _root(root), _mta(mta), _ip(ip), _attempts(root->loop()), _connects(root->loop()),
      _reuses(root->loop()), _deliveries(root->loop()), _errors(root->loop()), _greylisted(root->loop()),
      _strange(root->loop()), _untriedErrors(root->loop()), _untriedGreylisted(root->loop()), _bytes(root->loop()),
      _paused(*root->snapshot()->pauses(), mta->address(), ip->address()), _idle(nullptr, this)
{
    ip->mtaips().push_back(this);
}

MtaIp::~MtaIp()
{
    // Erases by value, wherever the pointer stands; left behind, it would dangle in the IP's list.
    std::erase(_ip->mtaips(), this);
}

void MtaIp::onConnected(Watcher *) {}
void MtaIp::onConnected(Watcher *, const Tag &) {}
void MtaIp::onOutdated(Watcher *, long, bool) {}
void MtaIp::onOutdated(Watcher *, const Tag &, long, bool) {}
void MtaIp::onIdle() {}

const Norvander::Dns::IpAddress &MtaIp::from() const
{
    return _mta->address();
}

const Norvander::Dns::IpAddress &MtaIp::to() const
{
    return _ip->address();
}

double MtaIp::lastConnect() const
{
    return _lastConnect;
}

double MtaIp::lastAttempt() const
{
    return _lastAttempt;
}

bool MtaIp::offline(const Capacity::Connection &) const
{
    return _streak > 0;
}

double MtaIp::nextAttempt(const Sender &sender) const
{
    // An error at 100 with an offline time of 30 gives 130, however long the streak is. Without a
    // streak the answer is 0.0.
    return _streak > 0 ? _lastAttempt + sender.capacity().connection.connection_offlinetime.value() : 0.0;
}

void MtaIp::onError(Pipe *, const Tags &, const std::shared_ptr<const Result::Failure> &)
{
    // Streak and time are set before the groups are told, so a group that asks back during the
    // call already finds the pair offline.
    ++_streak;
    _lastAttempt = _root->loop()->now();
    _groups.blocked(this);
}

void MtaIp::revive()
{
    // The time of the last attempt stays as it was; only the streak decides whether it counts.
    _streak = 0;
    _groups.unblocked(this);
}

void MtaIp::add(MtaDomainGroup *group)
{
    _groups.add(group);
}

bool MtaIp::used() const
{
    return true;
}

void MtaIp::cleanup() {}

void MtaIp::release() {}
void MtaIp::release(const DomainGroup *) {}
void MtaIp::release(const Tag &) {}
void MtaIp::release(const Tag &, const DomainGroup *) {}

uint64_t MtaIp::abort()
{
    Doubles::record("mtaip.abort");
    return 0;
}

size_t Pipes::connecting() const
{
    return 0;
}

size_t Pipes::idle() const
{
    return 0;
}

size_t Pipes::scheduled(double) const
{
    return 0;
}

size_t Pipes::queue() const
{
    return 0;
}

} // namespace Status
