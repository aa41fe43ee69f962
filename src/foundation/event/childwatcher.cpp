#include "foundation/event/childwatcher.h"

#include "foundation/event/childloop.h"
#include "foundation/event/watcher.h"

namespace Norvander::Event
{

namespace
{

/// A libev child watcher on the default loop; terminations only.
class MainChildWatcher : private Watcher<ev_child>, public ChildWatcher::Implementation
{
public:
    MainChildWatcher(struct ev_loop *loop, int pid, ChildWatcher *owner)
    {
        ev_child_init(&_watcher, &MainChildWatcher::callback, pid, 0);
        _watcher.data = owner;
        start(loop);
    }

private:
    static void callback(struct ev_loop *, ev_child *w, int)
    {
        static_cast<ChildWatcher *>(w->data)->onChildStatusChange(w->rpid, w->rstatus);
    }
};

/// The registration of a watcher with a ChildLoop.
class LoopChildWatcher : public ChildWatcher::Implementation, public ChildHandler
{
public:
    LoopChildWatcher(ChildLoop *loop, ChildWatcher *watcher) : _loop(loop), _watcher(watcher) {}
    ~LoopChildWatcher() override { _loop->remove(_watcher); }

private:
    ChildLoop *_loop;
    ChildWatcher *_watcher;
};

} // namespace

ChildWatcher::ChildWatcher(MainLoop *loop, int pid, ChildHandler *handler) : _pid(pid), _handler(handler)
{
    if (loop) start(loop);
}

ChildWatcher::ChildWatcher(ChildLoop *loop, int pid, ChildHandler *handler) : _pid(pid), _handler(handler)
{
    if (loop) loop->add(this);
}

ChildWatcher::~ChildWatcher() = default;

void ChildWatcher::start(MainLoop *loop)
{
    // The old implementation goes first, so a registration ends before the new watch begins.
    _implementation.reset();
    _implementation = std::make_unique<MainChildWatcher>(loop->loop(), _pid, this);
}

void ChildWatcher::start(ChildLoop *loop)
{
    _implementation.reset();
    _implementation = std::make_unique<LoopChildWatcher>(loop, this);
}

void ChildWatcher::release()
{
    // Only ever a registration with the dying loop, whose remove() finds nothing now.
    _implementation.reset();
}

void ChildWatcher::onChildStatusChange(int pid, int status)
{
    _handler->onChildStatusChange(pid, status);
}

} // namespace Norvander::Event
