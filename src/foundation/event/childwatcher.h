#pragma once
#include "foundation/event/handler.h"

#include <memory>

namespace Norvander::Event
{

class MainLoop;
class ChildLoop;

/**
 * Watches one child process (pid > 0) or every child (pid 0). On the MainLoop it
 * is a libev child watcher and reports on the main thread; on a ChildLoop it is a
 * registration with that loop and reports on the loop's own thread, where it must
 * also be created and destroyed. It stays active after the exit was reported:
 * the owner destroys it, usually inside the callback, which is allowed.
 */
class ChildWatcher : private ChildHandler
{
public:
    /// How a started watcher watches; deleting it ends the watching.
    class Implementation
    {
    public:
        virtual ~Implementation() = default;
    };

    /// Without a loop it stays unstarted until start() or ChildLoop::add.
    ChildWatcher(MainLoop *loop, int pid, ChildHandler *handler);
    ChildWatcher(ChildLoop *loop, int pid, ChildHandler *handler);
    ChildWatcher(const ChildWatcher &) = delete;
    ChildWatcher &operator=(const ChildWatcher &) = delete;

    /// Ends any previous watching first.
    void start(MainLoop *loop);
    /// Only makes the registration object; ChildLoop::add registers and calls this.
    void start(ChildLoop *loop);

    int pid() const { return _pid; }

    /// Forwards to the user's handler.
    void onChildStatusChange(int pid, int status) override;

    virtual ~ChildWatcher();

private:
    friend class ChildLoop;
    /// The ChildLoop is going away: forget it without calling back into it.
    void release();

    std::unique_ptr<Implementation> _implementation;
    int _pid;
    ChildHandler *_handler;
};

} // namespace Norvander::Event
