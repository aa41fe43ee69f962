#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/inotify.h"
#include "foundation/event/watchable.h"

#include <string>

namespace Norvander::Event
{

/// The events of one watched file; every callback gets the watched path. All default to nothing.
class FileHandler : public Handler, public Watchable
{
public:
    virtual void onModified(const std::string &path) { (void)path; }
    virtual void onDeleted(const std::string &path) { (void)path; }
    virtual void onOpened(const std::string &path) { (void)path; }
    virtual void onClosed(const std::string &path) { (void)path; }
    virtual void onMoved(const std::string &path) { (void)path; }
    virtual void onMetadataChanged(const std::string &path) { (void)path; }
};

/**
 * One file, by path. The constructor checks the path and does not start the
 * watch: the owner calls start(loop->inotify()) and reports a false result.
 * A callback may destroy this watcher; the rest of that event is then dropped.
 */
class FileWatcher : public INotifyWatcher
{
public:
    static constexpr int Modified = 0x2;
    static constexpr int MetadataChanged = 0x4;
    static constexpr int Closed = 0x18;
    static constexpr int Opened = 0x20;
    static constexpr int Deleted = 0x400;
    static constexpr int Moved = 0x800;

    /**
     * Throws std::runtime_error "Cannot access file/directory for reading: <path>"
     * or "Path does not point to a valid file!" for a directory.
     */
    FileWatcher(const char *path, int events, FileHandler *handler);

    void onReceived(const inotify_event *event) override;

private:
    FileHandler *_handler;
};

} // namespace Norvander::Event
