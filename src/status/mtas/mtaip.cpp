/*
 * Runs the traffic of one local address towards one remote address: it decides when a connection
 * may open and when the next message may go, hands messages to pipes and keeps the failure that
 * takes the pair offline. A pipe enters through connect, reports its progress through the
 * callbacks and leaves through onLost. Callbacks that may have made room for messages ask for a
 * queue run, which the idle watcher performs later. All groups of the pair share one stored
 * failure, but each judges it by its own offline time; a successful connect or delivery clears it.
 */
#include "status/mtas/mtaip.h"
#include "capacity/setting.h"
#include "database/snapshot.h"
#include "email/handler.h"
#include "email/message.h"
#include "result/failure.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/counters/counter.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/counterblocks.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtawatchers.h"
#include "status/mtas/nextdelivery.h"
#include "status/mtas/owner.h"
#include "status/pipes/pipe.h"
#include "threads/connections.h"

#include <algorithm>

namespace Status
{

MtaIp::MtaIp(MtaRoot *root, Mta *mta, Ip *ip)
    : Watchable(root->context()->loop()), _root(root), _context(root->context()), _mta(mta), _ip(ip),
      _attempts(_context->loop()), _connects(_context->loop()), _reuses(_context->loop()),
      _deliveries(_context->loop()), _errors(_context->loop()), _greylisted(_context->loop()),
      _strange(_context->loop()), _untriedErrors(_context->loop()), _untriedGreylisted(_context->loop()),
      _bytes(_context->loop()), _paused(*_context->snapshot()->pauses(), mta->address(), ip->address()),
      _idle(nullptr, this)
{
    // The remote IP's list refers to this object from here on, so the destructor has to take it
    // out again.
    ip->mtaips().push_back(this);
}

MtaIp::~MtaIp()
{
    auto &list = _ip->mtaips();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

double MtaIp::now() const
{
    return _context->loop()->now();
}

Pool *MtaIp::pool() const
{
    return _mta->pool();
}

PoolIp *MtaIp::poolip() const
{
    return _mta->mtapool()->ip(_ip);
}

const Norvander::Dns::IpAddress &MtaIp::from() const
{
    return _mta->address();
}

const Norvander::Dns::IpAddress &MtaIp::to() const
{
    return _ip->address();
}

std::shared_ptr<const Norvander::Dns::Hostname> MtaIp::reverse() const
{
    return _ip->reverse();
}

// Checks from the widest limit to the narrowest: the process's sockets, a connection already
// scheduled here, then this pair's open and connecting ones. A maximum of 0 in the settings means
// no limit; with a maxconnecting of 3, a fourth connection has to wait until one of the three has
// finished connecting.
bool MtaIp::mayConnect(const Capacity::Setting &setting) const
{
    const Smtp::Connections *connections = _context->connections();
    if (connections != nullptr)
    {
        uint64_t outgoing = connections->outgoing();
        if (outgoing + connections->incoming() >= connections->limit()) return false;
        uint64_t limit = connections->outgoingLimit();
        if (limit != 0 && outgoing >= limit) return false;
    }
    // One connection waiting for its time is enough: it takes the first message when it starts.
    if (_pipes.scheduled(now()) > 0) return false;
    int maxconnections = setting.ip.maxconnections;
    if (maxconnections != 0 && _pipes.sockets() >= static_cast<size_t>(maxconnections)) return false;
    int maxconnecting = setting.ip.maxconnecting;
    if (maxconnecting != 0) return _pipes.connecting() < static_cast<size_t>(maxconnecting);
    return true;
}

// Seconds to leave between two connections under two limits per minute, where 0 means unlimited.
// The stricter one wins: 30 messages give 2 seconds, 10 connects give 6, so the result is 6.
double MtaIp::spacing(int messages, int connects)
{
    double result = 0.0;
    if (messages != 0) result = 60.0 / messages;
    if (connects != 0) result = std::max(result, 60.0 / connects);
    return result;
}

// The earliest time for a new connection, never before now. Each limit can only push the time
// back: at 100, with the last connect at 97 and 10 connects per minute, the result is 103. Message
// limits count twice, from the last connect and from the last attempt, because a new connection is
// opened to carry a message.
double MtaIp::nextConnect(const Sender &sender) const
{
    const Capacity::Setting &setting = sender.capacity();
    int domainMessages = setting.domain.maxmessages;
    int ipMessages = setting.ip.maxmessages;
    double result = now();
    double sd = spacing(domainMessages, setting.domain.maxconnects);
    if (sd > 0.0) result = std::max(result, sender.lastConnect() + sd);
    double si = spacing(ipMessages, setting.ip.maxconnects);
    if (si > 0.0) result = std::max(result, lastConnect() + si);
    if (domainMessages != 0) result = std::max(result, sender.lastAttempt() + 60.0 / domainMessages);
    if (ipMessages != 0) result = std::max(result, lastAttempt() + 60.0 / ipMessages);
    // Without a stored failure the base is 0, so the offline time has no effect unless it exceeds
    // the clock itself.
    double failed = _offlineError != nullptr ? _offlineError->time() : 0.0;
    return std::max(result, failed + setting.connection.connection_offlinetime);
}

// Returns 0.0 when a message may go at once, otherwise the absolute time to wait for. Callers rely
// on that zero: extend adds further messages only after an undelayed one.
double MtaIp::nextAttempt(const Sender &sender) const
{
    const Capacity::Setting &setting = sender.capacity();
    int domainMessages = setting.domain.maxmessages;
    int ipMessages = setting.ip.maxmessages;
    double attempt = 0.0;
    if (domainMessages != 0) attempt = sender.lastAttempt() + 60.0 / domainMessages;
    if (ipMessages != 0) attempt = std::max(attempt, lastAttempt() + 60.0 / ipMessages);
    double failed = _offlineError != nullptr ? _offlineError->time() : 0.0;
    attempt = std::max(attempt, failed + setting.connection.connection_offlinetime);
    double current = now();
    // A wait of more than a second already outlasts the step that the byte limits would impose, so
    // they are not consulted. At 100, an attempt due at 103 returns 103; one due at 100.4 returns
    // 101 when too many bytes went out and 100.4 otherwise.
    if (attempt > current + 1.0) return attempt;
    // Byte limits hold back in steps of a second while the last minute sent too much.
    int ipBytes = setting.ip.maxbytes;
    if (ipBytes != 0 && _bytes.all().value() > static_cast<uint64_t>(ipBytes)) return current + 1.0;
    int domainBytes = setting.domain.maxbytes;
    if (domainBytes != 0 && sender.bytes() > static_cast<uint64_t>(domainBytes)) return current + 1.0;
    return attempt > current ? attempt : 0.0;
}

// Connections that are scheduled but not yet made count as well, so several planned in a row are
// spaced behind each other and not all set to the same moment.
double MtaIp::lastConnect() const
{
    return std::max(_pipes.lastScheduledConnect(), _lastConnect);
}

double MtaIp::lastAttempt() const
{
    return std::max(_pipes.lastScheduledAttempt(), _lastAttempt);
}

// The failure stays stored after its offline time has run out, so a non-null pointer alone does
// not mean offline. With a failure at 1000 and an offline time of 300, the pair is offline at 1299
// and no longer at 1300.
bool MtaIp::offline(const Capacity::Connection &connection) const
{
    return _offlineError != nullptr && _offlineError->time() > now() - connection.connection_offlinetime;
}

// One group whose offline time still covers the failure is enough; without groups the pair is
// never offline.
bool MtaIp::offline() const
{
    if (_offlineError == nullptr) return false;
    for (const MtaDomainGroup *group : _groups.pairs())
        if (offline(group->capacity().connection)) return true;
    return false;
}

// The message only waits in the new pipe's queue. onIdle takes it from there and passes it to
// reuse, which is why the connect is counted here but the attempt is not.
bool MtaIp::connect(MtaDomainGroup *group, const Email::Deliverable &deliverable, const Tags &tags, double time)
{
    // The pipe gets its own share of the identity's facts, so they stay alive for it even if the
    // MTA moves on to new ones.
    std::shared_ptr<MtaInfo> info = _mta->info();
    const auto &message = deliverable.message();
    auto *pipe = new Pipe(_root->piperoot(), info, this, time, deliverable.domain()->ipname(to()), message->smarthost,
                          group, tags);
    _pipes.add(pipe);
    message->jobs().onJob(pipe);
    _connects.increment(tags, 1);
    pipe->append(deliverable);
    return true;
}

bool MtaIp::reuse(Pipe *pipe, const Email::Deliverable &deliverable, const Tags &tags, double time)
{
    pipe->send(deliverable, tags, time);
    _attempts.increment(tags, 1);
    // This has to follow send: a count of 1 then marks the connection's first message, which is an
    // attempt but not a reuse.
    if (pipe->handed() != 1) _reuses.increment(tags, 1);
    return true;
}

namespace
{

/// Limits that count attempts or bytes space the attempts out: each needs the main loop's decision.
bool unspaced(const Capacity::Setting &setting)
{
    return setting.domain.maxmessages == 0 && setting.ip.maxmessages == 0 && setting.domain.maxbytes == 0 &&
           setting.ip.maxbytes == 0;
}

} // namespace

// Adds further messages to the one just handed over, up to runlength in total, so that they can
// follow without a decision in between. It does nothing when that message had to wait or when a
// message or byte limit applies, since each attempt must then be timed separately.
void MtaIp::extend(Pipe *pipe, const MtaDomainGroup *group, const Tags &tags, double time)
{
    if (time != 0.0 || !unspaced(group->capacity())) return;
    for (size_t more = 1; more < Pipe::runlength; ++more)
    {
        NextDelivery next(_root, this, _groups, pipe);
        if (next.deliverable.empty()) return;
        const Email::Deliverable &found = next.deliverable;
        // NextDelivery has already taken the message out of its queue, so one that does not fit
        // has to be put back or it would be lost. The tags must be equal because the callbacks
        // count under a single set of tags. The call to extend stands last, since it changes the
        // pipe and may run only when all other tests have passed.
        if (next.time != 0.0 || !unspaced(next.group->capacity()) || Tags(found.tags()) != tags || !pipe->extend(found))
        {
            found.domain()->requeue(found.message(), false);
            return;
        }
    }
}

bool MtaIp::usable(const Email::Deliverable &deliverable, bool check) const
{
    return _mta->usable(deliverable, check);
}

bool MtaIp::nostarttls(const Email::Smarthost &smarthost) const
{
    return _security.nostarttls(smarthost, _context->loop()->now());
}

// These messages follow another one on an open connection, so each counts as an attempt and as a
// reuse.
void MtaIp::onStarted(const Tags &tags, uint64_t count)
{
    _attempts.increment(tags, count);
    _reuses.increment(tags, count);
}

// Books only what was sent since the last call: with 5000 bytes sent and 3000 counted, it adds
// 2000. Calling it again without new traffic adds nothing, so every callback may do so. The
// comparison also keeps the unsigned difference from wrapping.
void MtaIp::book(Pipe *pipe, const Tags &tags)
{
    uint64_t sent = pipe->sent();
    uint64_t counted = pipe->counted();
    if (sent > counted) _bytes.increment(tags, sent - counted);
    pipe->counted(sent);
}

void MtaIp::onConnected(Pipe *pipe, const Tags &tags, const Norvander::Dns::Hostname &host, bool tls,
                        const std::shared_ptr<const Certificate> &certificate,
                        const std::shared_ptr<const Cipher> &cipher, long seconds)
{
    book(pipe, tags);
    // Connections may finish in a different order than they were scheduled, so an earlier one must
    // not move the time back.
    _lastConnect = std::max(pipe->time(), _lastConnect);
    _security.connected(host, tls, certificate, cipher, now(), static_cast<double>(seconds));
    // A server that greets and answers EHLO again is back: waiting for a delivery to say so would have every
    // connection of the pair closed empty while the groups of a replaced domain still count it offline.
    online();
    runqueues();
}

void MtaIp::onDelivered(Pipe *pipe, const Tags &tags, uint64_t count)
{
    _lastAttempt = pipe->time();
    _deliveries.increment(tags, count);
    _context->deliveries().add(count);
    _streak = 0;
    for (MtaDomainGroup *group : _groups.pairs())
        group->delivered(count);
    online();
}

// Returns early without a stored failure, so the groups and monitors hear of a recovery once per
// outage. The failure is cleared before the groups are told, because they would otherwise still
// find the pair offline when they ask it.
void MtaIp::online()
{
    if (_offlineError == nullptr) return;
    _offlineError.reset();
    _offlineMatches.reset();
    _groups.unblocked(this);
    if (monitored(true)) notify(Events::Online(this));
}

// Counts every failure but takes the pair offline only for some. Odd answers are ignored until the
// fifth in a row, a delivery or an ordinary failure restarts that count, and a failure that
// concerns a single message ends here. Any other closes the connections still being made and
// becomes the stored failure.
void MtaIp::onError(Pipe *pipe, const Tags &tags, const std::shared_ptr<const Result::Failure> &failure)
{
    _lastAttempt = pipe->time();
    if (failure->greylisted(failure->flags()))
        _greylisted.increment(tags, 1);
    else
        _errors.increment(tags, 1);
    if (failure->strange(_mta->info()->viaproxy()))
    {
        _strange.increment(tags, 1);
        // A few odd answers in a row say more about the path than about the server.
        if (++_streak <= 4) return;
    }
    else
        _streak = 0;
    if (failure->individual()) return;
    _pipes.closeconnecting();
    bool was = _offlineError != nullptr;
    _offlineError = failure;
    _offlineMatches = pipe->matches();
    // A further failure replaces the stored one and so restarts the offline time, but groups and
    // monitors were already told.
    if (was) return;
    _groups.blocked(this);
    if (monitored(true)) notify(Events::Offline(this, *failure));
}

void MtaIp::onLost(Pipe *pipe, const Tags &tags)
{
    book(pipe, tags);
    _pipes.remove(pipe);
    if (pipe->securefailed())
    {
        _security.failed(now());
        return;
    }
    runqueues();
}

// Settles a message that the pipe cannot carry under its security demands. It either returns to
// its domain's queue, for the caller to run, or gets a final result here without having been
// tried. Either way the caller must already have removed it from the pipe.
void MtaIp::decide(const Email::Deliverable &deliverable, MtaDomainGroup *group, bool possible, const Tags &tags)
{
    const auto &message = deliverable.message();
    // Entries are stored under the name the connection was opened for, so they are looked up under it too.
    auto verdict = _security.verdict(deliverable.domain()->ipname(to()), possible,
                                     group->capacity().connection.security.value(), message->security.level(), now());
    if (verdict == Security::Verdict::requeue)
    {
        deliverable.domain()->requeue(message, false);
        return;
    }
    auto failure = verdict == Security::Verdict::unsupported ? Result::Internal::StarttlsUnsupported
                                                             : Result::Internal::StarttlsInsecure;
    message->append(_mta->info(), Result::Untried(Result::State::Process, failure, now(), false));
    _errors.increment(tags, 1);
}

// Gives a free connection its next work. Messages in the pipe's own queue come first, then
// whatever NextDelivery finds among the groups, and only when both yield nothing are surplus idle
// connections trimmed. A paused or offline pair closes all its connections instead.
void MtaIp::onIdle(Pipe *pipe, const Tags &tags)
{
    book(pipe, tags);
    if (paused(true) || offline())
    {
        _pipes.closeall();
        return;
    }
    bool possible = _security.possible(now());
    bool requeued = false;
    while (pipe->queue() > 0)
    {
        Email::Deliverable deliverable = pipe->front();
        // The message stays queued until it is decided: a connection closed for it puts it back with the rest.
        MtaDomainGroup *group = _mta->domaingroup(deliverable.domain()->group(), true);
        double time = nextAttempt(*group);
        double maxidle = pipe->connection().connection_maxidletime;
        // The connection is not kept when the message's time lies beyond its idle limit, where 0
        // stands for an hour. With a pipe time of 1000 and a limit of 10, a message due at 1015
        // closes it, while one due at 1008 waits on it.
        if (time > pipe->time() + (maxidle == 0.0 ? 3600.0 : maxidle))
        {
            _pipes.close(pipe);
            runqueues();
            return;
        }
        if (pipe->usable(deliverable, group->capacity().connection, false))
        {
            pipe->pop();
            // Attempts are counted under the message's own tags, which may differ from those the
            // pipe reported with.
            Tags own(deliverable.tags());
            reuse(pipe, deliverable, own, time);
            extend(pipe, group, own, time);
            // decide may have put earlier messages back into their queues, and nothing else here
            // would start them.
            if (requeued) runqueues();
            return;
        }
        pipe->pop();
        decide(deliverable, group, possible, tags);
        requeued = true;
    }
    NextDelivery next(_root, this, _groups, pipe);
    if (!next.deliverable.empty())
    {
        Tags own(next.deliverable.tags());
        reuse(pipe, next.deliverable, own, next.time);
        extend(pipe, next.group, own, next.time);
        if (requeued) runqueues();
        return;
    }
    fixConnections();
    if (next.seen || requeued) runqueues();
}

// Requests made before the watcher fires merge into one run: an active watcher has a loop and is
// left alone. Deferring also keeps the queues from running inside the pipe callback that asked.
void MtaIp::runqueues()
{
    if (_idle.loop() == nullptr) _idle.start(_context->loop()->loop());
}

void MtaIp::onIdle()
{
    // Stopping comes first, so that a request made during this run can start the watcher again.
    _idle.stop();
    if (_pipes.idle() > 0 || paused(true)) return;
    for (MtaDomainGroup *group : _groups.pairs())
    {
        if (group->paused(false)) continue;
        // A group qualifies when the pair is offline under its settings or when it may still
        // connect to this address. The first that does starts one run over all groups of the
        // address, after which the loop ends.
        if (!offline(group->capacity().connection) && !group->active(to())) continue;
        // every group of the address runs the queue of the MTA's pair with it; a run may make a group let go of
        // the address, so the list is walked on a copy
        std::vector<DomainGroup *> groups(_ip->domaingroups().begin(), _ip->domaingroups().end());
        for (DomainGroup *each : groups)
            if (MtaDomainGroup *pair = _mta->domaingroup(each, true)) pair->runqueue();
        return;
    }
}

// Closes idle connections beyond the limits. Groups for which the pair is offline have no say, and
// when none is left every connection is closed.
void MtaIp::fixConnections()
{
    if (paused(true) || _groups.empty())
    {
        _pipes.closeall();
        return;
    }
    size_t counted = 0;
    size_t excess = 0;
    double earliest = 0.0;
    int maxidle = 0;
    for (const MtaDomainGroup *group : _groups.pairs())
    {
        const Capacity::Setting &setting = group->capacity();
        if (offline(setting.connection)) continue;
        ++counted;
        int domainIdle = setting.domain.maxidle;
        uint64_t idle = group->idle();
        if (domainIdle != 0 && idle > static_cast<uint64_t>(domainIdle))
            excess = std::max(excess, static_cast<size_t>(idle - static_cast<uint64_t>(domainIdle)));
        double next = nextAttempt(*group);
        earliest = earliest == 0.0 ? next : std::min(earliest, next);
        maxidle = std::max(maxidle, static_cast<int>(setting.ip.maxidle));
    }
    if (counted == 0)
    {
        _pipes.closeall();
        return;
    }
    if (earliest > 0.0)
    {
        size_t closed = _pipes.closeexpired(earliest);
        // Connections that closeexpired has closed already reduce the surplus: 3 less 1 leaves 2.
        // The comparison keeps the unsigned result from wrapping below zero.
        excess = excess > closed ? excess - closed : 0;
    }
    size_t idle = _pipes.idle();
    if (maxidle != 0 && idle > static_cast<size_t>(maxidle))
        excess = std::max(excess, idle - static_cast<size_t>(maxidle));
    if (excess > 0) _pipes.closeidle(excess);
}

// Tells a new monitor the pair's own state first, then its groups and finally what lies above it.
// The false arguments leave out the parts of those objects, which would bring in pairs other than
// this one.
void MtaIp::onConnected(Watcher *watcher)
{
    catchup(watcher);
    for (const MtaDomainGroup *group : _groups.pairs())
    {
        watcher->notify(Events::Domain(this, group->name(), group->domaingroup()->expire(_ip)));
        group->catchup(watcher, false);
        group->domaingroup()->catchup(watcher, false);
    }
    _ip->catchup(watcher);
    _mta->catchup(watcher, false);
    _context->catchup(watcher);
}

void MtaIp::onConnected(Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag);
    for (const MtaDomainGroup *group : _groups.pairs())
    {
        watcher->notify(Events::Domain(this, group->name(), group->domaingroup()->expire(_ip)));
        group->catchup(watcher, tag, false);
        group->domaingroup()->catchup(watcher, tag, false);
    }
    _ip->catchup(watcher, tag);
    _mta->catchup(watcher, tag, false);
    _context->catchup(watcher, tag);
}

void MtaIp::identify(Events::Identity &identity) const
{
    identity.mta(from());
    identity.ip(to());
}

void MtaIp::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(MtaIpCounters(this, second, history));
    watcher->notify(event);
}

void MtaIp::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(MtaIpCounters(this, second, history, tag));
    watcher->notify(event);
}

void MtaIp::catchup(const Watcher *watcher) const
{
    _paused.sendto<Events::Paused>(this, watcher);
    // This depends on the stored failure alone, so the report is also sent when its offline time
    // has passed but nothing has cleared it yet.
    if (_offlineError != nullptr) watcher->notify(Events::Offline(this, *_offlineError));
}

void MtaIp::catchup(const Watcher *watcher, const Tag &tag) const
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
    if (_offlineError != nullptr) watcher->notify(Events::Offline(this, *_offlineError));
}

void MtaIp::count(IpCounters &counters, long second, bool history, const Tag *tag) const
{
    counters.add(_mta->address(), _mta->pool(), _mta->mtapool()->id(), block(counters, *this, second, history, tag));
}

void MtaIp::revive()
{
    if (_offlineError == nullptr) return;
    online();
    runqueues();
}

// Monitors that connected earlier got their list of groups at that time, so a group added later
// has to be announced to them here.
void MtaIp::add(MtaDomainGroup *group)
{
    _groups.add(group);
    if (!monitored(true)) return;
    notify(Events::Domain(this, group->name()));
    group->catchup(this, false);
}

// True while destroying the pair would lose something: open sockets, groups, a current outage,
// monitors, pauses or recent counts. The counters listed here and in cleanup are the same; one
// missing here would not keep the pair in use.
bool MtaIp::used() const
{
    // a closed connection still ending reads the pair's addresses for its results
    if (_pipes.sockets() > 0 || !_groups.empty() || offline() || _security.state == 2 || monitored(true)) return true;
    for (const TaggedCounter<60> *counter : {&_attempts, &_connects, &_reuses, &_deliveries, &_errors, &_greylisted,
                                             &_strange, &_untriedErrors, &_untriedGreylisted, &_bytes})
        if (counter->all().value() > 0) return true;
    return _paused.paused() || !_paused.tagged().empty();
}

void MtaIp::cleanup()
{
    _security.cleanup(now());
    for (TaggedCounter<60> *counter : {&_attempts, &_connects, &_reuses, &_deliveries, &_errors, &_greylisted,
                                       &_strange, &_untriedErrors, &_untriedGreylisted, &_bytes})
        counter->cleanup();
}

void MtaIp::release()
{
    _pipes.release();
    _pipes.closeall();
}

void MtaIp::release(const DomainGroup *group)
{
    _pipes.release(group);
}

void MtaIp::release(const Tag &tag)
{
    _pipes.release(tag);
}

void MtaIp::release(const Tag &tag, const DomainGroup *group)
{
    _pipes.release(tag, group);
}

uint64_t MtaIp::abort()
{
    return _pipes.closeconnecting();
}

// Without parents only the pauses of this pair and of its remote IP count. With them, one pause of
// the MTA, the pool or the whole context is enough.
bool MtaIp::paused(bool parents) const
{
    if (_paused.paused() || _ip->paused().paused()) return true;
    if (!parents) return false;
    if (_mta->pauses().paused()) return true;
    auto state = static_cast<int>(_mta->info()->state());
    // A reverse lookup that ended with one of these codes holds the identity back just as a pause
    // would, although nobody set one.
    if (state >= 1 && state <= 3) return true;
    if (_mta->mtapool()->paused(_ip) || _mta->mtapool()->paused()) return true;
    return _context->paused().paused();
}

// The reverse lookup's outcome is left out here: it concerns the identity as a whole and no single
// tag.
bool MtaIp::paused(const Tag &tag, bool parents) const
{
    if (_paused.paused(tag) || _ip->paused().paused(tag)) return true;
    if (!parents) return false;
    return _mta->pauses().paused(tag) || _mta->mtapool()->paused(_ip, tag) || _mta->mtapool()->paused(tag) ||
           _context->paused().paused(tag);
}

// The new pauses are put in place first, because the steps after it read them: messages are
// released for each tag that is now paused, and a pause of everything also closes the connections.
void MtaIp::refresh(const Local::Pauses &pauses)
{
    renew<MtaIpWatchers>(_paused, Paused(pauses, from(), to()), _context, this);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
    if (paused(true)) release();
}

} // namespace Status
