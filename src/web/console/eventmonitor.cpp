/*
 * Turns the "from", "to", "smarthost" and "tag" variables of a stream into one subscription and
 * passes that object's events to a web socket. onConnected and onClosed only change `_socket`,
 * `_pending` and `_uses` under `_lock` and then wake the main loop, where onSynchronize either
 * deletes the monitor or lets subscribe() choose the object. Each way of subscribing goes through
 * leave() first and start() last, so at most one object is followed, and start() sets off the
 * replay that tick() carries forward. `_uses` begins at 1 for the stream and rises by one for a
 * waiting resolver; whoever brings it to 0 leaves the deletion to onSynchronize.
 */
#include "web/console/eventmonitor.h"

#include "dns/hostname.h"
#include "foundation/event/loop.h"
#include "httpd/header.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domains.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolevents.h"
#include "status/pools/poolip.h"
#include "status/pools/pools.h"
#include "status/root/root.h"
#include "web/sockets/pool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

namespace Web
{

namespace
{

/// The variable, null when absent or empty.
const char *variable(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *value = variables.get(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Null and text that does not parse both give an empty result, so the caller can go on to read the
// same text as a pool id or a host name.
std::optional<Norvander::Dns::IpAddress> address(const char *text)
{
    if (text == nullptr) return std::nullopt;
    try
    {
        return Norvander::Dns::IpAddress(text);
    }
    catch (const std::exception &)
    {
        return std::nullopt;
    }
}

} // namespace

Monitor::Monitor(Status::Root *root, Pool &pool, const Norvander::Httpd::Variables &variables)
    : _root(root), _pool(pool), _wakeup(Norvander::Event::MainLoop::instance(), this)
{
    if (const char *tag = variable(variables, "tag")) _tag = tag;
}

// Unsubscribes first, so the followed object no longer holds a pointer to this monitor while the
// rest is taken down. The lock makes the main loop wait for an onClosed that has already lowered
// `_uses` to 0 but is still inside its locked section, about to use `_wakeup`.
Monitor::~Monitor()
{
    leave();
    if (_counted) _root->monitors(-1);
    _idle.stop();
    _timer.stop();
    std::lock_guard lock(_lock);
    _wakeup.stop();
    _socket.reset();
}

void Monitor::onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &header)
{
    std::lock_guard lock(_lock);
    // The lock is already held here because the websockets thread may call onClosed as soon as it
    // has the socket; that call then waits until `_socket` is set, instead of clearing it too
    // early.
    _socket.reset(_pool.thread().add(socket));
    const auto text = header.resource().variables();
    _pending.emplace(text.data, text.size);
    _wakeup.synchronize();
}

// Afterwards notify() finds no socket and drops its messages. With no resolver waiting the count
// goes from 1 to 0 and the wakeup deletes the monitor; with one waiting it goes from 2 to 1 and
// the monitor stays until onResolved.
void Monitor::onClosed(Norvander::Httpd::WebSocket *)
{
    std::lock_guard lock(_lock);
    _socket.reset();
    --_uses;
    _wakeup.synchronize();
}

void Monitor::onWritable(Norvander::Httpd::WebSocket *)
{
    // The socket changes on this thread only once it was taken over.
    if (_socket) _socket->onWritable();
}

void Monitor::onSynchronize()
{
    // Asked before the pending variables, so a stream that closed before its subscription was made
    // is deleted without subscribing. No member may be touched after the delete.
    if (_uses.load() == 0)
    {
        delete this;
        return;
    }
    // The lock ends with this block because subscribe() takes it again itself and std::mutex is
    // not recursive.
    bool pending = false;
    {
        std::lock_guard lock(_lock);
        pending = _pending.has_value();
    }
    if (pending) subscribe();
}

void Monitor::subscribe()
{
    Norvander::Httpd::Variables variables;
    {
        std::lock_guard lock(_lock);
        // Taking the variables out also clears `_pending`, so a further wakeup does not subscribe
        // a second time. The lock is not kept for the rest, since notify() needs it for the
        // catalogue.
        if (!_pending) return;
        variables = std::move(*_pending);
        _pending.reset();
    }
    const char *from = variable(variables, "from");
    const char *to = variable(variables, "to");
    // Only its presence counts: it is asked without variable(), so an empty value does not make it
    // absent as it does for "from" and "to".
    const bool smarthost = variables.get("smarthost") != nullptr;

    Status::Pool *pool = nullptr;
    std::optional<unsigned long> poolid;
    if (from != nullptr && isdigit(static_cast<unsigned char>(*from)))
    {
        poolid = strtoul(from, nullptr, 10);
        pool = _root->pools().get(*poolid);
        if (pool == nullptr) poolid.reset();
    }
    const auto local = address(from);
    Status::Mta *mta = local ? _root->mtas().get(*local) : nullptr;

    // Without "to" (or with one that is no address and no name): the MTA, the pool, or the whole delivery state.
    Status::Watchable *target = nullptr;
    if (mta != nullptr)
        target = mta;
    else if (pool != nullptr)
        target = pool;
    else
        target = _root;

    // An address in "to" replaces the target chosen above by its pair with the MTA or pool, or by
    // the remote IP alone. If that is null, no subscription is made, but the catalogue is still
    // sent.
    if (const auto remote = address(to))
    {
        Status::Ip *ip = _root->ips().get(*remote);
        // An MTA has no pair with an address of the other family: nothing is followed then.
        if (mta != nullptr)
            target = mta->ip(ip);
        else if (pool != nullptr)
            target = pool->ip(ip);
        else
            target = ip;
    }
    else if (to != nullptr)
    {
        std::optional<Norvander::Dns::Hostname> name;
        try
        {
            // Text that throws or has no ASCII form leaves `name` empty, and the target stays the
            // one that "from" chose.
            name.emplace(to);
            if (name->ascii() == nullptr) name.reset();
        }
        catch (const std::exception &)
        {
        }
        if (name)
        {
            Status::Domain &domain = _root->domains().get(*name, smarthost);
            if (Status::DomainGroup *group = domain.group())
            {
                if (mta != nullptr)
                    target = mta->domaingroup(group, true);
                else if (pool != nullptr)
                    target = pool->domaingroup(group);
                else
                    target = group;
            }
            else
            {
                target = nullptr;
                // The domain has no group yet, so nothing is followed until onResolved. The count
                // rises before the wait begins, from 1 to 2, so the monitor outlives the resolver
                // even if the stream closes meanwhile. The resolver gets the pool's id or the
                // MTA's address, not both.
                ++_uses;
                domain.wait(new Resolver(this, _root, mta != nullptr ? std::nullopt : poolid,
                                         mta != nullptr ? std::optional(mta->address()) : std::nullopt, _tag));
            }
        }
    }
    if (target != nullptr) subscribe(target, _tag.empty() ? nullptr : _tag.c_str());

    _root->pools()([this](const Status::Pool &each) { notify(Events::Pool(&each)); });
    _root->mtas()([this](const Status::Mta &each) { notify(Events::Mta(&each)); });
}

// A subscription that throws leaves `_watched` null and the count untouched. `_counted` makes a
// later subscription of the same monitor raise the root's count no further, matching the single
// decrement in the destructor.
void Monitor::subscribe(Status::Watchable *target, const char *tag)
{
    try
    {
        if (tag != nullptr)
            subscribe(target, Status::Tag(Norvander::JSON::Value(tag)), true);
        else
            subscribe(target, true);
    }
    catch (const std::exception &)
    {
        // The object's catch-up failed: the subscription was not made.
        return;
    }
    if (_counted) return;
    _counted = true;
    _root->monitors(1);
}

// Goes back to the state without a subscription; calling it when nothing is followed is harmless.
void Monitor::leave()
{
    if (_watched != nullptr) _watched->unsubscribe(this);
    _watched = nullptr;
    _subscribed.reset();
    _replay = 0;
    _idle.stop();
    _timer.stop();
}

// `_watched` is set only in start(), after the object has accepted the subscription. If subscribe
// throws, leave() later has nothing to unsubscribe.
void Monitor::subscribe(Status::Watchable *watchable, bool history)
{
    leave();
    watchable->subscribe(this);
    start(watchable, history);
}

void Monitor::subscribe(Status::Watchable *watchable, const Status::Tag &tag, bool history)
{
    leave();
    watchable->subscribe(tag, this);
    // Kept because tick() must ask for the tagged counters during the replay.
    _subscribed.emplace(tag);
    start(watchable, history);
}

void Monitor::start(Status::Watchable *watchable, bool history)
{
    // Must come before current(), which reads the ticker of `_watched`.
    _watched = watchable;
    if (!history) return;
    // With current() at 1000 the replay starts at 940 and its last second is 999.
    _replay = current() - 60;
    // 0 is the mark for no replay: with current() at 60 the start would be 0, and tick() would
    // return each time without ever stopping the two watchers.
    if (_replay == 0) return;
    _idle.start(watchable->loop()->loop());
    _timer.start(watchable->loop()->loop());
}

// Read anew at each step, so the end moves along with the ticker: a replay begun at 940 runs up to
// 1001 if current() has reached 1002 by then.
long Monitor::current() const
{
    const Status::Ticker *ticker = _watched != nullptr ? _watched->ticker() : nullptr;
    return ticker != nullptr ? static_cast<long>(ticker->next()) : 0;
}

// Called for an object that is going away, so unlike leave() it does not unsubscribe. A call for
// an object other than the followed one changes nothing.
void Monitor::gone(Status::Watchable *watchable)
{
    if (_watched != watchable) return;
    _watched = nullptr;
    _subscribed.reset();
    _replay = 0;
    _idle.stop();
    _timer.stop();
}

void Monitor::tick()
{
    if (_replay == 0 || _watched == nullptr) return;
    try
    {
        if (_subscribed)
            _watched->onOutdated(this, *_subscribed, _replay, true);
        else
            _watched->onOutdated(this, _replay, true);
    }
    catch (const std::exception &)
    {
        // One second less in the replay.
    }
    // Advances after a failed second too, so one that keeps throwing cannot hold up the replay.
    // From 999 with current() at 1000 it becomes 1000, which ends the replay.
    if (++_replay < current()) return;
    _idle.stop();
    _timer.stop();
    _replay = 0;
}

void Monitor::onIdle()
{
    tick();
}

void Monitor::onExpired()
{
    // At 940 with current() at 1000 this makes 6 steps, at 997 only 3. The loop also asks
    // `_replay`, since tick() sets it to 0 when the replay ends.
    const long steps = std::min(current() - _replay, 6L);
    for (long i = 0; i < steps && _replay != 0; ++i)
        tick();
}

// The websockets thread can clear `_socket` at any time, so the test and the send share one lock.
// Callers must not hold `_lock` themselves.
void Monitor::notify(const Events::Message &message) const
{
    std::lock_guard lock(_lock);
    if (_socket) _socket->send(message.json());
}

void Monitor::onResolved(Status::Watchable *target, const char *tag)
{
    // Above 1: the stream is still open.
    if (_uses.fetch_sub(1) > 1)
    {
        if (target != nullptr) subscribe(target, tag);
        return;
    }
    std::lock_guard lock(_lock);
    _wakeup.synchronize();
}

} // namespace Web
