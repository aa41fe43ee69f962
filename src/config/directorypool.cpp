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
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

WatchedDirectory::WatchedDirectory(DirectoryPool *pool, const std::string &directory)
    : _watcher(directory.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO,
               Norvander::Event::DirWatcher::File | Norvander::Event::DirWatcher::Dir, this)
{
    if (!_watcher.start(pool->loop()->inotify())) throw std::runtime_error("Cannot watch directory " + directory);
}

WatchedDirectory::~WatchedDirectory() = default;

void WatchedDirectory::subscribe(const std::string &path, FileHandler *handler)
{
    _subscriptions.emplace(path, handler);
}

void WatchedDirectory::unsubscribe(const std::string &path, FileHandler *handler)
{
    auto range = _subscriptions.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == handler)
        {
            _subscriptions.erase(it);
            return;
        }
}

void WatchedDirectory::onCreated(const std::string &path)
{
    // A file made by open() is reported again when its writer closes it, complete.
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return;
    if (S_ISREG(status.st_mode) && status.st_nlink == 1) return;
    notify(path);
}

void WatchedDirectory::onClosed(const std::string &path, bool written)
{
    if (written) notify(path);
}

void WatchedDirectory::onMovedTo(const std::string &path, unsigned int cookie)
{
    (void)cookie;
    notify(path);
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
    if (found == _directories.end())
        found = _directories.emplace(name, std::make_unique<WatchedDirectory>(this, name)).first;
    found->second->subscribe(path, handler);
}

void DirectoryPool::unsubscribe(const std::string &path, FileHandler *handler)
{
    auto found = _directories.find(directory(path));
    if (found == _directories.end()) return;
    found->second->unsubscribe(path, handler);
    if (found->second->empty()) _directories.erase(found);
}

} // namespace Config
