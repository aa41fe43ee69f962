#include "foundation/event/inotify.h"

#include "foundation/event/loop.h"

#include <cerrno>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvander::Event
{

namespace
{

int openDescriptor()
{
    // Non-blocking, because after a fork parent and child share the descriptor
    // and both see it readable while only one gets the events; close-on-exec, so
    // that programs the system starts do not inherit it.
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Could not create inotify file descriptor!");
    return fd;
}

} // namespace

std::shared_ptr<INotify> Loop::inotify()
{
    if (auto living = _inotify.lock()) return living;
    auto reader = std::make_shared<INotify>(this);
    // The reader alone never keeps the loop running; each started watcher takes a reference.
    ev_unref(loop());
    _inotify = reader;
    return reader;
}

void Loop::reopenINotify()
{
    if (auto living = _inotify.lock()) living->reopen();
}

INotify::INotify(Loop *loop) : _loop(loop), _fd(openDescriptor()), _watcher(loop, _fd, EV_READ, this) {}

INotify::~INotify()
{
    for (size_t i = 0; i < _watchers.size(); ++i)
        ev_unref(_loop->loop());
    // Taken back before the stop, which gives up the count the watcher holds in the loop.
    ev_ref(_loop->loop());
    _watchers.clear();
    // Stopped before the close, so libev never looks at a number that a new descriptor may reuse.
    _watcher.stop();
    close(_fd);
}

void INotify::reopen()
{
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    // Only this process's copy of the old descriptor goes; the other side keeps its watches.
    _watcher.stop();
    close(_fd);
    _fd = fd;
    _watcher.set(fd, EV_READ);
    _watcher.start(_loop->loop());
    // Watchers of one inode get one watch again, with the union of their masks.
    for (INotifyWatcher *watcher : _watchers)
        watcher->_wd = inotify_add_watch(fd, watcher->_path.c_str(), watcher->_mask | IN_MASK_ADD);
}

uint32_t INotify::mask(int wd, const INotifyWatcher *except) const
{
    uint32_t mask = 0;
    for (const INotifyWatcher *watcher : _watchers)
        if (watcher != except && watcher->_wd == wd) mask |= watcher->_mask;
    return mask;
}

void INotify::erase(INotifyWatcher *watcher)
{
    auto found = _watchers.find(watcher);
    if (found == _watchers.end()) return;
    if (_walking && found == _cursor)
        _cursor = _watchers.erase(found);
    else
        _watchers.erase(found);
}

void INotify::onReadable(int fd)
{
    alignas(inotify_event) char buffer[0x11000];
    ssize_t size = read(fd, buffer, sizeof buffer);
    if (size < 0)
    {
        if (errno == EAGAIN || errno == EINTR) return;
        throw std::runtime_error("Could not read from inotify buffer!");
    }
    // Callbacks may stop the last watchers, which would otherwise destroy this reader mid-walk.
    auto self = shared_from_this();
    struct Walk
    {
        bool &walking;
        ~Walk() { walking = false; }
    } walk{_walking};
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= size;)
    {
        auto event = reinterpret_cast<const inotify_event *>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        _walking = true;
        for (_cursor = _watchers.begin(); _cursor != _watchers.end();)
        {
            INotifyWatcher *watcher = *_cursor++;
            if (watcher->_wd == event->wd && (watcher->_mask & event->mask) != 0) watcher->onReceived(event);
        }
        _walking = false;
    }
}

INotifyWatcher::~INotifyWatcher()
{
    stop();
}

const char *INotifyWatcher::readable(const char *path)
{
    if (access(path, R_OK) != 0)
        throw std::runtime_error(std::string("Cannot access file/directory for reading: ") + path);
    return path;
}

bool INotifyWatcher::start(const std::shared_ptr<INotify> &inotify)
{
    stop();
    _inotify = inotify;
    int wd = inotify_add_watch(_inotify->_fd, _path.c_str(), _mask);
    if (wd < 0)
    {
        _wd = wd;
        _inotify.reset();
        return false;
    }
    // The kernel keeps one watch per inode: a second add replaces its mask, so it gets the union.
    uint32_t others = _inotify->mask(wd, this);
    _inotify->_watchers.insert(this);
    ev_ref(_inotify->_loop->loop());
    if ((others | _mask) != _mask) inotify_add_watch(_inotify->_fd, _path.c_str(), others | _mask);
    _wd = wd;
    struct stat status;
    _inode = stat(_path.c_str(), &status) == 0 ? std::make_pair(status.st_dev, status.st_ino) : Inode();
    return true;
}

bool INotifyWatcher::sameInode() const
{
    struct stat status;
    return stat(_path.c_str(), &status) == 0 && std::make_pair(status.st_dev, status.st_ino) == _inode;
}

void INotifyWatcher::stop()
{
    if (!_inotify) return;
    if (_inotify->_watchers.count(this) != 0)
    {
        _inotify->erase(this);
        ev_unref(_inotify->_loop->loop());
        uint32_t remaining = _inotify->mask(_wd, this);
        if (remaining == 0)
            inotify_rm_watch(_inotify->_fd, _wd);
        else if (sameInode())
            inotify_add_watch(_inotify->_fd, _path.c_str(), remaining);
        // else the path names another file by now (a rotated log): adding it would
        // make a new watch there, so the old watch keeps its wider mask and the
        // walk's mask test hides the extra events.
    }
    _inotify.reset();
}

} // namespace Norvander::Event
