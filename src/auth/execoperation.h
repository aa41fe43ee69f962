#pragma once
#include "auth/operation.h"
#include "foundation/event/childwatcher.h"
#include "foundation/event/watcher.h"

#include <optional>
#include <string>

namespace Norvander::Auth::Exec
{

/**
 * One run of the administrator's program: user name as its only argument, the
 * password on its standard input followed by end of input, exit status 0 admits.
 * A program still running at the time limit is killed and the check refused.
 * cancel() aborts the program and deletes the operation without a report.
 */
template <typename LoopType>
class Operation : public Auth::Operation, private Event::ChildHandler, private Event::TimerHandler
{
public:
    /// Starts the program; throws std::runtime_error when no pipe or process can be made.
    Operation(LoopType *loop, const std::string &program, const char *user, const char *password,
              Auth::Handler *handler, double timeout);
    ~Operation() override;

    void cancel() override;

private:
    void onChildStatusChange(int pid, int status) override;
    using TimerHandler::onExpired;
    void onExpired() override;

    int _pid = -1;
    std::optional<Event::ChildWatcher> _watcher;
    Event::TimerWatcher _timer;
};

} // namespace Norvander::Auth::Exec
