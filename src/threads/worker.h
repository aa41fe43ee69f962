#pragma once
/*
 * The hand-over between the main loop and the SMTP worker threads.
 *
 * The main loop holds the whole delivery state; SMTP sessions, message loading
 * and validation run on a fixed set of "smtp" worker threads, each with its own
 * loop. Work goes to a worker as a `Threads::Worker` queued on a `Threads::Context`
 * (context.h), picked in turn by `Threads::Pool::get` (pool.h); what a worker
 * finished comes back to the main loop as a `Status::Reportable` (reportable.h).
 * `Smtp::Connections` (connections.h) is the process-wide count of SMTP connections
 * with its limits.
 *
 * The context and the pool are interfaces here: the SMTP layer implements them,
 * so that the message record and the delivery state can hand work over without
 * linking the SMTP layer. Neither side ever owns what the other hands it.
 */

namespace Threads
{

class Context;

/**
 * A job for an SMTP worker thread. The worker calls `process` once on its own
 * thread with the context that received the job, without catching anything, and
 * never deletes the job afterwards: each kind of job decides its own lifetime
 * (a function job frees itself, a pipe lives on and is queued again).
 */
class Worker
{
public:
    virtual void process(Context *context) = 0;

protected:
    ~Worker() = default;
};

} // namespace Threads
