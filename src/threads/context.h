#pragma once
/*
 * The hand-over between the main loop and the SMTP workers, as interfaces the SMTP layer implements:
 * `Threads::Worker` (a job, `process(Context*)` once on the worker, never deleted by it), `Status::Reportable`
 * (`report()` once on the main loop per hand-over, not owned), `Threads::Context` (`transfer` from any thread,
 * `report` from the worker, `assign` of a snapshot, and the worker's loop, message-store client,
 * responsive-document resources and SMTP section, and the sessions that enrol for its stop, stoppable.h),
 * `Threads::Pool` (`get`, the next worker in turn, any thread); `Threads::Function`, a function job that frees itself
 * and so runs exactly once on the worker; `Smtp::Connections` with `Smtp::Handler`, the process-wide SMTP connection
 * counts (atomic, any thread) against a total and a per-direction limit (0 in the configuration: the open-file limit
 * less 64), each blocked direction flagged by compare-and-swap by the thread that crosses a limit and cleared by the
 * main loop only when it finds room, under a lock taken only at those crossings so that the handler hears pause and
 * room in the order they happened; room is reported on the main loop through an unreferenced wake-up.
 *
 * It links: config, foundation_event.
 */
#include <memory>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Responsive
{
class Resources;
}

namespace Config
{
class SMTP;
}

namespace Database
{
class Snapshot;
}

namespace Storage
{
class Client;
}

namespace DKIM
{
class Cache;
}

namespace Status
{
class Reportable;
}

namespace Web
{
class Pool;
}

namespace Threads
{

class Enrolment;
class Plugins;

class Worker;

/**
 * One SMTP worker thread with its own loop and its own copies of the services
 * that jobs and sessions on it use. Jobs reach it through `transfer`; their
 * results go back to the main loop through `report`. The SMTP layer implements
 * it; the message record and the delivery state see only this interface.
 *
 * The accessors are for code that runs on the worker: what they return belongs
 * to the context, lives as long as the worker does and must only be used on the
 * worker's thread.
 */
class Context
{
public:
    /**
     * Any thread. Appends the job to the worker's queue under the queue's mutex
     * and wakes the worker's loop; the worker calls `process(this)` once for every
     * queued entry, in queue order. A job queued twice runs twice.
     */
    virtual void transfer(Worker *worker) = 0;

    /**
     * The worker's thread. Hands the object to the main loop, which calls its
     * `report()` once for every hand-over, in order. Writes the worker made before
     * the call are visible to the main loop in `report()`.
     */
    virtual void report(Status::Reportable *reportable) = 0;

    /**
     * Any thread (the main loop in the server). Publishes a new settings snapshot
     * for the worker and wakes it; the worker makes the last one published current
     * when it wakes, so several calls in a row leave only the last.
     */
    virtual void assign(const std::shared_ptr<Database::Snapshot> &snapshot) = 0;

    /// The worker's loop: timers of jobs on this worker, and the time of results made there.
    virtual Norvander::Event::Loop *loop() const = 0;

    /// The message-store client of this worker; it answers on the worker's loop.
    virtual Storage::Client *storage() const = 0;

    /// Downloads and image measurements for responsive documents, answered on the worker's loop.
    virtual Norvander::Responsive::Resources *resources() const = 0;

    /// The signing keys of the worker's current settings, which outgoing sessions attach to their messages.
    virtual DKIM::Cache *dkim() const = 0;
    /// The configuration's SMTP section, which every outgoing session on this worker receives.
    virtual const Config::SMTP &smtp() const = 0;
    /// The plugin contexts of this worker; null for a worker without plugins.
    virtual Threads::Plugins *plugins() const { return nullptr; }
    /// The console's pool whose spies the sessions on this worker report to; null where no console watches.
    virtual Web::Pool *spies() const { return nullptr; }

    /**
     * The worker's thread: a session on this worker, which the worker's stop
     * reaches until it withdraws (stoppable.h); a context without a stop of its
     * own ignores both.
     */
    virtual void enrol(Enrolment *session) { (void)session; }
    virtual void withdraw(Enrolment *session) { (void)session; }

protected:
    ~Context() = default;
};

} // namespace Threads
