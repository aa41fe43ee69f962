// The flood reduction record, and the part of an MTA's pair with a domain group that runs it: a flood reply pauses
// the pair's queue for a while, then its connections work under the flood response's limits, and afterwards the
// pair's own capacity comes back. A delivery during the pause lifts the queue's pause early.
#include "status/mtas/reduced.h"

#include "capacity/settings.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "foundation/event/loop.h"
#include "foundation/json/function.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtawatchers.h"

#include <algorithm>
#include <string>

namespace Status
{

Reduced::Reduced(Norvander::Event::Loop *loop, uint32_t id, double pause, double duration, int code,
                 const Norvander::JSON::Value &message)
    : _loop(loop), _id(id), _start(loop->now()), _pause(pause), _duration(duration), _code(code), _message(message)
{
}

bool Reduced::active() const
{
    return _start + _pause + _duration > _loop->now();
}

bool Reduced::paused() const
{
    return _start + _pause > _loop->now();
}

double Reduced::elapsed() const
{
    return _loop->now() - _start;
}

void Reduced::delivered(uint64_t count)
{
    // what goes out while the queue stands still says nothing about the reduced phase
    if (_start + _pause <= _loop->now()) _delivered += count;
}

bool Reduced::cut()
{
    if (!active()) return false;
    double elapsed = _loop->now() - _start;
    if (paused())
        _pause = elapsed;
    else
        _duration = elapsed - _pause;
    return true;
}

namespace
{

/// "<MTA host name> (<MTA address>) on domain <group name>": where both log lines say the reduction happens.
std::string route(const MtaDomainGroup &pair)
{
    auto info = pair.mta()->info();
    const char *host = info == nullptr ? nullptr : info->hostname().utf8();
    const char *group = pair.name().utf8();
    return std::string(host == nullptr ? "" : host) + " (" + DNS::Printable(pair.from()).data() + ") on domain " +
           (group == nullptr ? "" : group);
}

/// The queue limit of a capacity: maxqueue, or the per-minute message limit when that is set and smaller.
unsigned long queueLimit(const Capacity::Setting &capacity)
{
    long maxqueue = capacity.maxqueue, maxmessages = capacity.domain.maxmessages;
    return static_cast<unsigned long>(maxmessages != 0 && maxmessages < maxqueue ? maxmessages : maxqueue);
}

} // namespace

void MtaDomainGroup::reduce(uint32_t id, int code, const Norvander::JSON::Value &text)
{
    // a connection made before the group was replaced: its destination's messages wait in the successor now
    if (_successor != nullptr && _group->members().empty()) return _successor->reduce(id, code, text);
    auto settings = _context->snapshot()->capacities();
    const Capacity::Reduced *flood = settings == nullptr ? nullptr : settings->reduced.find(id);
    // a reload between the reply on the worker and this report took the response away: nothing to reduce to
    if (flood == nullptr) return;

    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
        << "[FLOOD] '" << flood->name << "' (" << id << ") triggered for " << route(*this) << " ("
        << Norvander::JSON::function::to_json_string(text.object()) << ")" << std::endl;

    // the values only: the sources and the queue limit stay those of the pair's own capacity
    _capacity.assign(flood, false);
    install(Reduced(_context->loop(), flood->id, std::max(static_cast<double>(flood->pause), 1.0),
                    static_cast<double>(flood->duration), code, text));

    if (!Watchable::monitored(true) && !_group->monitored(true) && !_mta->monitored(true) &&
        !_context->watchable().monitored(true))
        return;
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Reduced(this, _reduced));
    if (Watchable::monitored(true)) Watchable::notify(Events::Capacity(this, *settings, _capacity, _reduced));
}

void MtaDomainGroup::install(Reduced &&reduced)
{
    _reduced = reduced;
    double elapsed = _context->loop()->now() - _reduced.start();
    double left = _reduced.pause() - elapsed;
    if (left < 0)
    {
        _queue.paused(false);
        left = 0;
    }
    else
    {
        _queue.paused(left > 0);
        if (left > 0) reschedule();
    }

    // a timer that fires before the new pause ends finds the pause still running and moves itself
    double remaining = _timer.remaining();
    if (_timer.loop() != nullptr && remaining != 0 && remaining <= left) return;
    // a reduction taken over after its pause must still end, and nothing but the timer ends it
    if (left == 0 && _reduced.active()) left = _reduced.pause() + _reduced.duration() - elapsed;
    timeout(left);
}

bool MtaDomainGroup::timeout(double seconds)
{
    if (seconds == 0) return false;
    _timer.stop();
    _timer.set(seconds, 0.0);
    _timer.start(_context->loop()->loop());
    return true;
}

void MtaDomainGroup::onExpired()
{
    double elapsed = _context->loop()->now() - _reduced.start();
    double pause = _reduced.pause(), end = _reduced.pause() + _reduced.duration();
    // the pause was made longer by a later flood reply
    if (timeout(std::max(0.0, pause - elapsed))) return;

    MtaDomainWatchers watchers(_context, this);
    if (_reduced.active() && _reduced.delivered() == 0)
    {
        // the pause has just ended without a delivery since
        if (watchers.monitored(true)) watchers.notify(Events::Reduced(this, _reduced));
        if (_paused.paused())
        {
            timeout(std::max(0.0, end - elapsed));
            return;
        }
    }
    else
    {
        if (timeout(std::max(0.0, end - elapsed))) return;
        if (watchers.monitored(true)) watchers.notify(Events::Reduced(this, _reduced));
        refresh(*_context->snapshot()->capacities());
        // deliveries after the pause proved the destination takes mail again: the recomputed limit stands
        if (_paused.paused() || _reduced.delivered() != 0) return;
    }

    // feel the way back with a short queue
    timeout(std::max(0.0, end - elapsed));
    _queue.limit(5);
    _queue.paused(false);
    if (_queue.empty() && _queue.parking().size() == 0) _queue.release(true);
}

void MtaDomainGroup::delivered(uint64_t count)
{
    _reduced.delivered(count);
    if (_paused.paused()) return;
    if (!_queue.paused()) return;

    // the phases and the reduced limits go on; only the queue moves again
    _queue.limit(queueLimit(_capacity));
    _queue.paused(false);
    runqueue();

    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "[RECOVERED] '" << route(*this) << std::endl;
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Normalized(this));
}

void MtaDomainGroup::revive()
{
    if (_reduced.cut())
    {
        // on the next loop iteration; timeout() takes 0 for "no timer"
        _timer.stop();
        _timer.set(0.0, 0.0);
        _timer.start(_context->loop()->loop());
        return;
    }
    _queue.paused(_paused.paused());
}

} // namespace Status
