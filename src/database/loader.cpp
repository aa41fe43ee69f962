#include "database/loader.h"

#include "config/database.h"
#include "database/rabbit.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "sql/connection.h"

#include <ev.h>

#include <exception>

namespace Database
{

namespace
{

using Norvander::Logging::Proxy;

// Started watchers are counted out of the loop, so that it can end while they run;
// the reference goes back before libev takes it again on stop.
template <typename W> void startWeak(W &watcher, Norvander::Event::Loop *loop)
{
    watcher.start(loop->loop());
    ev_unref(loop->loop());
}

template <typename W> void stopWeak(W &watcher)
{
    if (!watcher.loop()) return;
    ev_ref(watcher.loop());
    watcher.stop();
}

void failed(const char *text)
{
    try
    {
        Proxy(Global::log, Norvander::Logging::warning) << "[Loader] database error: " << text;
    }
    catch (...)
    {
        // nothing left to tell it with
    }
}

} // namespace

Loader::Loader(Norvander::Event::Loop *loop, const Config::Database &database, const Config::Rabbit &rabbit,
               Database::Handler *handler, const Groups &groups)
    : Parent(handler), _loop(loop), _periodic(nullptr, double(database.ttl()), double(database.ttl()), this),
      _wakeup(nullptr, this), _scheduler(loop, UpdateFlag::pauses, this), _dsn(database.dsn()),
      _identifier(database.identifier()), _rabbit(rabbit), _groups(groups)
{
    // the main loop has not run yet, so its clock may be stale
    ev_now_update(loop->loop());
    update(UpdateFlag::all, static_cast<long>(ev_now(loop->loop())));
    startWeak(_periodic, loop);
    startWeak(_wakeup, loop);
    scheduleExpiry();
}

Loader::~Loader()
{
    if (_thread.joinable()) _thread.join();
    // the thread that could fire the wake-up is gone
    stopWeak(_wakeup);
    stopWeak(_periodic);
}

void Loader::reload(const UpdateFlag &flags)
{
    if (!_thread.joinable()) return start(flags);
    _pending |= flags;
    Proxy(Global::log, Norvander::Logging::info)
        << "[Loader] enqueued " << flags << " to be loaded later (all enqueued: " << _pending << ")";
}

void Loader::stop()
{
    _handler = nullptr;
    stopWeak(_periodic);
}

void Loader::onExpired()
{
    reload(UpdateFlag::all);
}

void Loader::onSynchronize()
{
    // wake-ups merge and may come late: only a finished load is joined
    if (!_thread.joinable()) return;
    _thread.join();
    // What a load built is installed before the next one starts: under steady edits there is always one pending,
    // and a change must not wait for a quiet moment to reach the running state.
    if (_loaded)
    {
        scheduleExpiry();
        notify(_snapshot.load());
    }
    else
        release();
    if (_pending != 0)
    {
        UpdateFlag pending = _pending;
        _pending = 0;
        start(pending);
    }
}

void Loader::start(const UpdateFlag &flags)
{
    // the pauses group compares expiries with the main loop's clock, which only
    // the main loop may read
    long now = static_cast<long>(ev_now(_loop->loop()));
    _loaded = false;
    _thread = std::thread(&Loader::body, this, flags, now);
    Norvander::Toolbox::ThreadProperties(_thread).setName("loader");
}

void Loader::body(UpdateFlag flags, long now)
{
    try
    {
        Proxy(Global::log, Norvander::Logging::info) << "[Loader] Reloading " << flags;
        update(flags, now);
        _loaded = true;
        Proxy(Global::log, Norvander::Logging::info) << "[Loader] Done reloading";
    }
    catch (const std::exception &error)
    {
        failed(error.what());
    }
    catch (...)
    {
        failed("unknown exception");
    }
    _wakeup.synchronize();
}

void Loader::update(const UpdateFlag &flags, long now)
{
    Norvander::Sql::Connection connection(_dsn);
    Rabbit rabbit(_rabbit);
    try
    {
        Load load{connection, rabbit, _identifier, now, _records};
        for (const auto &group : _groups.order)
            if (flags.contains(group.flag)) group.build(load);
        _snapshot.store(std::make_shared<Snapshot>(_records));
    }
    catch (...)
    {
        // the queue declarations of the groups stored so far still go out
        rabbit.run();
        throw;
    }
    rabbit.run();
}

void Loader::scheduleExpiry()
{
    _scheduler.schedule(_groups.earliest(_records));
}

} // namespace Database
