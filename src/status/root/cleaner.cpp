#include "status/root/cleaner.h"

#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/mtas/mtas.h"
#include "status/pools/pools.h"
#include "status/root/root.h"

#include <algorithm>

namespace Status
{

namespace
{

/// However large a container grows, one step checks at most this many of its objects.
constexpr size_t cap = 100000;

unsigned long capped(size_t size)
{
    return static_cast<unsigned long>(std::min(size, cap));
}

/// A level's time, and the timer that steps the pass when the loop never idles.
constexpr double period = 15.0;

} // namespace

Cleaner::Cleaner(Norvander::Event::Loop *loop, Root *root)
    : _loop(loop), _root(root), _start(loop->now()), _timer(loop, period, period, this), _idle(loop, this)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "[Cleanup] Started";
}

Cleaner::~Cleaner()
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "[Cleanup] Finished";
    _idle.stop();
    _timer.stop();
}

void Cleaner::onIdle()
{
    _root->cleanup();
}

void Cleaner::onExpired()
{
    _root->cleanup();
}

bool Cleaner::level(unsigned n)
{
    if (n < _level) return false;
    if (n == _level) return true;
    _level = n;
    _start = _loop->now();
    _timer.stop();
    _timer.set(period, period);
    _timer.start(_loop->loop());
    return true;
}

bool Cleaner::lagging() const
{
    return _loop->now() >= _start + period;
}

void Root::cleanup()
{
    if (_cleaner == nullptr) return;
    Cleaner &cleaner = *_cleaner;
    // A level that removed something goes on at the next idle moment, unless it has had its time.
    auto done = [&cleaner](size_t removed) { return removed != 0 && !cleaner.lagging(); };
    if (cleaner.level(0) && done(_domains->cleanup(capped(_domains->size())))) return;
    if (cleaner.level(1))
    {
        auto removed = _mtas->cleanup(capped(_mtas->size()), capped(_domaingroups->size()), capped(_ips->size()));
        if (done(removed.mtas + removed.groups + removed.ips)) return;
    }
    if (cleaner.level(2))
    {
        // the default pool is one of them
        auto removed = _pools->cleanup(capped(_pools->size()), capped(_domaingroups->size()), capped(_ips->size()));
        if (done(removed.pools + removed.groups + removed.ips)) return;
    }
    if (cleaner.level(3) && done(_domaingroups->cleanup(capped(_domaingroups->size())))) return;
    if (cleaner.level(4) && done(_ips->cleanup(capped(_ips->size())))) return;
    _rewritten.cleanup();
    _unassignable.cleanup();
    _passed.cleanup();
    _cleaner.reset();
    memory();
}

} // namespace Status
