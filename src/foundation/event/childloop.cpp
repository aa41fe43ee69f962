#include "foundation/event/childloop.h"

namespace Norvander::Event
{

ChildLoop::ChildLoop(MainLoop *main, unsigned int flags)
    : ThreadLoop(flags), _relay(main, 0, this), _wakeup(this, this), _cursor(_registered.end())
{
    ev_unref(main->loop());
    ev_unref(loop());
}

ChildLoop::~ChildLoop()
{
    // Watchers that outlive this loop must not call remove() on it later.
    Registered registered;
    registered.swap(_registered);
    _cursor = _registered.end();
    for (const Entry &entry : registered)
        entry.second->release();

    ev_ref(loop());
    _wakeup.stop();
    ev_ref(MainLoop::instance()->loop());
    // _relay's destructor now stops the libev child watcher on the main loop.
}

void ChildLoop::add(ChildWatcher *watcher)
{
    // Start first: it ends an earlier registration, which might be this very entry.
    watcher->start(this);
    if (_registered.emplace(watcher->pid(), watcher).second) ev_ref(loop());
}

void ChildLoop::remove(ChildWatcher *watcher)
{
    auto found = _registered.find(Entry(watcher->pid(), watcher));
    if (found == _registered.end()) return;
    ev_unref(loop());
    if (_cursor == found) ++_cursor;
    _registered.erase(found);
}

void ChildLoop::onChildStatusChange(int pid, int status)
{
    std::lock_guard lock(_mutex);
    _queue.emplace_back(pid, status);
    _wakeup.synchronize();
}

void ChildLoop::dispatch(int key, int pid, int status)
{
    for (_cursor = _registered.lower_bound(key); _cursor != _registered.end() && _cursor->first == key;)
    {
        ChildWatcher *watcher = _cursor->second;
        ++_cursor;
        watcher->onChildStatusChange(pid, status);
    }
}

void ChildLoop::onSynchronize()
{
    std::vector<std::pair<int, int>> changes;
    {
        std::lock_guard lock(_mutex);
        changes.swap(_queue);
    }
    for (auto [pid, status] : changes)
    {
        dispatch(pid, pid, status);
        // Any-child watchers sort first, so this lookup is the front of the set.
        dispatch(0, pid, status);
    }
    _cursor = _registered.end();
}

} // namespace Norvander::Event
