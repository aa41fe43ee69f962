#pragma once

namespace Status
{

/**
 * Something a worker thread finished that must be completed on the main loop.
 * A worker hands it over with `Threads::Context::report`; the main loop then
 * calls `report()` once for that hand-over, on the main loop's thread, in the
 * order of the hand-overs. Nobody owns it on the way: `report()` decides what
 * becomes of the object (the validator deletes itself, a pipe lives on).
 */
class Reportable
{
public:
    virtual void report() = 0;

protected:
    ~Reportable() = default;
};

} // namespace Status
