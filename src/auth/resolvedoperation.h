#pragma once
#include "auth/operation.h"
#include "foundation/event/watcher.h"

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth
{

/// An operation whose verdict is known at once; it still reports on the next loop iteration.
class ResolvedOperation : public Operation, private Event::TimerHandler
{
public:
    ResolvedOperation(Auth::Handler *handler, const char *user, Event::Loop *loop, bool verdict);
    ~ResolvedOperation() override = default;

    /// Stops the report and deletes this operation.
    void cancel() override;

private:
    using TimerHandler::onExpired;
    void onExpired() override;

    Event::TimerWatcher _timer;
    bool _verdict;
};

} // namespace Norvander::Auth
