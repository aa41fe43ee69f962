#pragma once
/*
 * What a worker's stop reaches: the SMTP sessions on the worker, incoming and
 * outgoing. A session enrols with the context of the worker it runs on for its
 * whole life (`Threads::Context::enrol`, `withdraw`), so that a stop of the
 * program ends it within a bound instead of waiting for its peer: first the
 * stop (the session ends at its next point where nothing is lost), then, once
 * the worker's grace has run out, the end (the session gives up whatever it
 * still waits for). Both calls come on the worker's thread; a session may be
 * destroyed inside either, and each may come more than once. A session that
 * outlives its worker's context (an outgoing one that its pipe lets go only at
 * the program's end) is released by the context's end and withdraws from
 * nothing.
 */

#include "threads/context.h"

namespace Threads
{

class Stoppable
{
public:
    /// The worker stops: no new work comes; end as soon as what is in progress has been answered.
    virtual void onStopping() = 0;
    /// The grace after the stop has run out: stop waiting for the peer and end now.
    virtual void onOverdue() = 0;

protected:
    ~Stoppable() = default;
};

/**
 * A session's enrolment with its worker's context, from its making to its end:
 * a member of the session declared last, so that it is made after everything
 * the stop may reach and goes first.
 */
class Enrolment
{
public:
    Enrolment(Context *context, Stoppable *session) : _context(context), _session(session) { context->enrol(this); }
    Enrolment(const Enrolment &) = delete;
    Enrolment &operator=(const Enrolment &) = delete;
    ~Enrolment()
    {
        if (_context != nullptr) _context->withdraw(this);
    }

    Stoppable *session() const { return _session; }
    /// The context's end, before the session's: there is nothing to withdraw from any more.
    void release() { _context = nullptr; }

private:
    Context *_context;
    Stoppable *_session;
};

} // namespace Threads
