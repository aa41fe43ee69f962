#pragma once
// What the key-value tests share: a handler and a monitor that record what they hear,
// and a loop that runs until a condition holds or a bounded time has passed.
#include "nosql/connection.h"
#include "nosql/handler.h"
#include "nosql/monitor.h"
#include "nosql/reference.h"

#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"

#include <ev.h>

#include <functional>
#include <string>
#include <vector>

namespace NoSqlTest
{

/// The loop of a test or of a thread of one.
class Loop : public Norvander::Event::ThreadLoop
{
};

struct Recorder : public Norvander::NoSql::Handler
{
    std::vector<std::string> events;
    std::string value;
    std::function<void(const std::string &)> then;

    void record(const std::string &event)
    {
        events.push_back(event);
        if (then) then(event);
    }
    void onFound(Norvander::NoSql::Reference *, const std::string &key, std::string &&found) override
    {
        value = std::move(found);
        record("found " + key);
    }
    void onNotFound(Norvander::NoSql::Reference *, const std::string &key) override { record("not found " + key); }
    void onStored(Norvander::NoSql::Reference *, const std::string &key) override { record("stored " + key); }
    void onNotStored(Norvander::NoSql::Reference *, const std::string &key) override { record("not stored " + key); }
    void onRemoved(Norvander::NoSql::Reference *, const std::string &key) override { record("removed " + key); }
    void onNotRemoved(Norvander::NoSql::Reference *, const std::string &key) override { record("not removed " + key); }
};

struct Watcher : public Norvander::NoSql::Monitor
{
    bool connected = false;
    std::string error;
    std::function<void(Norvander::NoSql::Connection *)> then;

    void onConnected(Norvander::NoSql::Connection *connection) override
    {
        connected = true;
        if (then) then(connection);
    }
    void onError(Norvander::NoSql::Connection *connection, const char *message) override
    {
        error = message;
        if (then) then(connection);
    }
};

/// Runs the loop until the condition holds or the seconds have passed; the condition's last verdict.
inline bool run(Norvander::Event::Loop &loop, const std::function<bool()> &condition, double seconds = 10.0)
{
    struct Tick : Norvander::Event::TimerHandler
    {
    } tick;
    Norvander::Event::TimerWatcher timer(&loop, 0.01, 0.01, &tick);
    double end = ev_time() + seconds;
    while (!condition() && ev_time() < end)
        ev_run(loop.loop(), EVRUN_ONCE);
    return condition();
}

/**
 * Runs the loop until no watcher is left on it, or the seconds have passed: what the
 * HTTP client closes when a connection goes finishes on later loop passes.
 */
inline void drain(Norvander::Event::Loop &loop, double seconds = 2.0)
{
    struct Tick : Norvander::Event::TimerHandler
    {
    } tick;
    Norvander::Event::TimerWatcher timer(&loop, 0.01, 0.01, &tick);
    // the tick only bounds each pass; it does not count as a watcher left
    ev_unref(loop.loop());
    double end = ev_time() + seconds;
    while (ev_time() < end && ev_run(loop.loop(), EVRUN_ONCE))
    {
    }
    ev_ref(loop.loop());
}

} // namespace NoSqlTest
