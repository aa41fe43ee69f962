/*
 * Turns raw inotify events on a directory into DirHandler callbacks. The constructor checks the
 * path and ends it with a slash; once the watcher is started, the INotify reader calls onReceived
 * with the events that match its watch. An event without a name concerns the directory itself, one
 * with a name an entry, and either is reported only if its target bit is set. When one event holds
 * several bits, the callbacks run in a fixed order until one destroys the watcher.
 */
#include "foundation/event/dirwatcher.h"

#include "foundation/event/monitor.h"

#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvander::Event
{

DirWatcher::DirWatcher(const char *path, int events, int targets, DirHandler *handler)
    : INotifyWatcher(readable(path), static_cast<uint32_t>(events)), _handler(handler), _targets(targets)
{
    // The slash lets an entry's path be formed by plain appending: "/tmp" becomes "/tmp/", and its
    // entry "a" is reported as "/tmp/a".
    if (_path.empty() || _path.back() != '/') _path.push_back('/');
    struct stat status;
    if (stat(_path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw std::runtime_error("Path does not point to a valid directory!");
}

void DirWatcher::onReceived(const inotify_event *event)
{
    if (_targets == 0) return;
    const uint32_t mask = event->mask;
    const bool isDir = (mask & IN_ISDIR) != 0;
    // Copies: a callback may destroy this watcher, its path and its handler field with it.
    DirHandler *handler = _handler;
    const int targets = _targets;
    Monitor monitor(this);
    // Each step runs one callback when its bits are in the mask, and reports whether to go on.
    auto call = [&](uint32_t bits, auto &&callback)
    {
        // A step whose bits are absent still returns true while the watcher lives, so the &&
        // chains below pass over it and break off only once the watcher is gone.
        if ((mask & bits) != 0) callback();
        return monitor.valid();
    };

    if (event->len == 0)
    {
        const std::string path = _path;
        if ((targets & Self) == 0) return;
        if (!isDir)
        {
            // the kernel marks the watched directory's own deletion without IN_ISDIR
            call(IN_DELETE_SELF, [&] { handler->onDeleted(path); }) &&
                call(IN_MOVE_SELF, [&] { handler->onMoved(path); });
            return;
        }
        call(IN_ATTRIB, [&] { handler->onAttributesChanged(path); }) &&
            call(IN_CLOSE, [&] { handler->onClosed(path); }) &&
            call(IN_DELETE | IN_DELETE_SELF, [&] { handler->onDeleted(path); }) &&
            call(IN_MOVE_SELF, [&] { handler->onMoved(path); }) && call(IN_OPEN, [&] { handler->onOpened(path); });
        return;
    }

    // The kernel pads the name with zeros up to len.
    const std::string path = _path + event->name;
    const unsigned int cookie = event->cookie;
    if (isDir)
    {
        if ((targets & Dir) == 0) return;
        call(IN_ATTRIB, [&] { handler->onAttributesChanged(path); }) &&
            call(IN_CLOSE, [&] { handler->onClosed(path); }) && call(IN_CREATE, [&] { handler->onCreated(path); }) &&
            call(IN_DELETE | IN_DELETE_SELF, [&] { handler->onDeleted(path); }) &&
            call(IN_OPEN, [&] { handler->onOpened(path); }) &&
            call(IN_MOVED_TO, [&] { handler->onMovedTo(path, cookie); }) &&
            call(IN_MOVED_FROM, [&] { handler->onMovedFrom(path, cookie); });
        return;
    }
    // Whatever is not a directory counts as File here, sockets and symbolic links included.
    if ((targets & File) == 0) return;
    call(IN_ACCESS, [&] { handler->onAccessed(path); }) &&
        call(IN_ATTRIB, [&] { handler->onAttributesChanged(path); }) &&
        call(IN_CLOSE, [&] { handler->onClosed(path, (mask & IN_CLOSE_WRITE) != 0); }) &&
        call(IN_CREATE, [&] { handler->onCreated(path); }) &&
        call(IN_DELETE | IN_DELETE_SELF, [&] { handler->onDeleted(path); }) &&
        call(IN_MODIFY, [&] { handler->onModified(path); }) &&
        call(IN_MOVED_TO, [&] { handler->onMovedTo(path, cookie); }) &&
        call(IN_MOVED_FROM, [&] { handler->onMovedFrom(path, cookie); }) &&
        call(IN_OPEN, [&] { handler->onOpened(path); });
}

} // namespace Norvander::Event
