/*
 * Turns raw inotify events on one file into FileHandler callbacks. A mask with a single kind of
 * event goes straight to its callback, while a mixed one is worked through bit by bit for as long
 * as the watcher exists.
 */
#include "foundation/event/filewatcher.h"

#include "foundation/event/monitor.h"

#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvander::Event
{

// 0xc3e is the union of the class's event constants (0x2, 0x4, 0x18, 0x20, 0x400, 0x800), so other
// bits in events never reach the kernel watch.
FileWatcher::FileWatcher(const char *path, int events, FileHandler *handler)
    : INotifyWatcher(readable(path), static_cast<uint32_t>(events) & 0xc3eu), _handler(handler)
{
    struct stat status;
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode))
        throw std::runtime_error("Path does not point to a valid file!");
}

void FileWatcher::onReceived(const inotify_event *event)
{
    const uint32_t mask = event->mask & 0xc3eu;
    // Each of these cases ends with its callback, so no monitor is needed.
    switch (mask)
    {
    case 0:
        return;
    case IN_MODIFY:
        return _handler->onModified(_path);
    case IN_ATTRIB:
        return _handler->onMetadataChanged(_path);
    case IN_CLOSE_WRITE:
    case IN_CLOSE_NOWRITE:
    case IN_CLOSE:
        return _handler->onClosed(_path);
    case IN_OPEN:
        return _handler->onOpened(_path);
    case IN_DELETE_SELF:
        return _handler->onDeleted(_path);
    case IN_MOVE_SELF:
        return _handler->onMoved(_path);
    default:
        break;
    }
    // Several events at once: a callback may destroy this watcher, after which
    // neither it nor its path may be touched.
    Monitor monitor(this);
    const std::string path = _path;
    FileHandler *handler = _handler;
    // The order is fixed and not that of occurrence: mask 0x22 gives onModified, then onOpened.
    if ((mask & IN_MODIFY) != 0) handler->onModified(path);
    if (!monitor.valid()) return;
    if ((mask & IN_DELETE_SELF) != 0) handler->onDeleted(path);
    if (!monitor.valid()) return;
    if ((mask & IN_OPEN) != 0) handler->onOpened(path);
    if (!monitor.valid()) return;
    if ((mask & IN_CLOSE) != 0) handler->onClosed(path);
    if (!monitor.valid()) return;
    if ((mask & IN_MOVE_SELF) != 0) handler->onMoved(path);
    if (!monitor.valid()) return;
    if ((mask & IN_ATTRIB) != 0) handler->onMetadataChanged(path);
}

} // namespace Norvander::Event
