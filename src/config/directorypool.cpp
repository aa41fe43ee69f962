/*
 * Turns inotify events on directories into onModified calls for the handlers subscribed to a path.
 * DirectoryPool finds or makes the WatchedDirectory for a path and passes the subscription on; the
 * event callbacks there either notify at once or park the name in _created for the timer. Handlers
 * may subscribe, unsubscribe or even destroy the directory during a call, so the loops that call
 * them walk copies and ask a Monitor before touching members again.
 */
#include "config/directorypool.h"

#include "foundation/event/loop.h"
#include "foundation/event/monitor.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <stdexcept>
#include <vector>

namespace Config
{

namespace
{

std::string directory(const std::string &path)
{
    // "/etc/ssl/a.pem" gives "/etc/ssl/", slash included; "a.pem" gives an empty string, which
    // subscribe refuses.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

WatchedDirectory::WatchedDirectory(DirectoryPool *pool, const std::string &directory)
    : _pool(pool), _path(directory), _settle(nullptr, settling, 0, this),
      _watcher(directory.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF,
               Norvander::Event::DirWatcher::Self | Norvander::Event::DirWatcher::File |
                   Norvander::Event::DirWatcher::Dir,
               this)
{
    if (!_watcher.start(pool->loop()->inotify())) throw std::runtime_error("Cannot watch directory " + directory);
}

WatchedDirectory::~WatchedDirectory() = default;

void WatchedDirectory::subscribe(const std::string &path, FileHandler *handler)
{
    _subscriptions.emplace(path, handler);
}

bool WatchedDirectory::unsubscribe(const std::string &path, FileHandler *handler)
{
    auto range = _subscriptions.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == handler)
        {
            _subscriptions.erase(it);
            return true;
        }
    return false;
}

void WatchedDirectory::onCreated(const std::string &path)
{
    struct stat status;
    // lstat does not follow links, so a symbolic link is seen as such and reported at once, as is
    // a hard link whose count is 2. A name that is gone again is ignored.
    if (lstat(path.c_str(), &status) != 0) return;
    if (S_ISREG(status.st_mode) && status.st_nlink == 1)
    {
        // Made by open(), and reported when its writer closes it complete; or linked into place with its other
        // name gone already (link() then unlink()), when no close follows: the timer tells that one.
        if (_subscriptions.count(path) == 0) return;
        _created.insert(path);
        // One timer serves the parked names; a running one is left alone, so further arrivals
        // cannot put off its expiry.
        if (_settle.loop() == nullptr) _settle.start(_pool->loop()->loop());
        return;
    }
    notify(path);
}

void WatchedDirectory::onClosed(const std::string &path, bool written)
{
    if (!written) return;
    // Without this the timer would report the same file a second time.
    _created.erase(path);
    notify(path);
}

void WatchedDirectory::onMovedTo(const std::string &path, unsigned int cookie)
{
    (void)cookie;
    _created.erase(path);
    notify(path);
}

void WatchedDirectory::onDeleted(const std::string &path)
{
    vanished(path);
}

void WatchedDirectory::onMoved(const std::string &path)
{
    vanished(path);
}

void WatchedDirectory::onExpired()
{
    std::set<std::string> linked;
    // Names that appear while handlers run go into the emptied member, not into the set being
    // walked.
    linked.swap(_created);
    Norvander::Event::Monitor monitor(this);
    for (const std::string &path : linked)
    {
        struct stat status;
        if (lstat(path.c_str(), &status) == 0) notify(path);
        if (!monitor.valid()) return;
    }
}

void WatchedDirectory::vanished(const std::string &path)
{
    // Entries of the directory can be reported here too; just the loss of the directory itself
    // matters.
    if (path != _path) return;
    // Retiring comes before the callbacks: a handler that subscribes again must not find this dead
    // watch in the pool's map.
    _pool->retire(this);
    // Each subscriber subscribes anew from its callback and leaves this one, which may go with the last of them.
    std::vector<std::string> paths;
    // The jump to the next key lists a path once even with three handlers on it, as notify reaches
    // them together.
    for (auto it = _subscriptions.begin(); it != _subscriptions.end(); it = _subscriptions.upper_bound(it->first))
        paths.push_back(it->first);
    Norvander::Event::Monitor monitor(this);
    for (const std::string &each : paths)
    {
        notify(each);
        if (!monitor.valid()) return;
    }
}

void WatchedDirectory::notify(const std::string &path)
{
    std::vector<FileHandler *> handlers;
    auto range = _subscriptions.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        handlers.push_back(it->second);
    // A handler may unsubscribe others, or destroy this directory with the last watch in it.
    Norvander::Event::Monitor monitor(this);
    for (FileHandler *handler : handlers)
    {
        if (!monitor.valid()) return;
        bool subscribed = false;
        range = _subscriptions.equal_range(path);
        // The copied pointer may be dangling by now, so it is merely compared until the
        // subscription is found again. Handlers added during this round are not called.
        for (auto it = range.first; it != range.second && !subscribed; ++it)
            subscribed = it->second == handler;
        if (subscribed) handler->onModified(path);
    }
}

void DirectoryPool::subscribe(const std::string &path, FileHandler *handler)
{
    std::string name = directory(path);
    if (name.empty()) throw std::runtime_error("Watched files need an absolute path: " + path);
    auto found = _directories.find(name);
    // The watch is made before the map is changed, so a directory that cannot be watched leaves no
    // entry behind.
    if (found == _directories.end())
        found = _directories.emplace(name, std::make_unique<WatchedDirectory>(this, name)).first;
    found->second->subscribe(path, handler);
}

void DirectoryPool::unsubscribe(const std::string &path, FileHandler *handler)
{
    // A retired directory first: a subscriber that subscribed again on the new watch of the same path leaves the
    // dead one.
    for (auto it = _retired.begin(); it != _retired.end(); ++it)
        if ((*it)->unsubscribe(path, handler))
        {
            // This destroys the directory, possibly from within its own callback, and invalidates
            // the iterator, so the search ends here.
            if ((*it)->empty()) _retired.erase(it);
            return;
        }
    auto found = _directories.find(directory(path));
    if (found != _directories.end() && found->second->unsubscribe(path, handler) && found->second->empty())
        _directories.erase(found);
}

void DirectoryPool::retire(WatchedDirectory *directory)
{
    auto found = _directories.find(directory->path());
    // The path may already belong to a newer watch, which must stay; hence the comparison of
    // pointers.
    if (found == _directories.end() || found->second.get() != directory) return;
    _retired.push_back(std::move(found->second));
    _directories.erase(found);
}

} // namespace Config
