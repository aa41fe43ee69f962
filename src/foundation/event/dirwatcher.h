#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/inotify.h"
#include "foundation/event/watchable.h"

#include <string>

namespace Norvander::Event
{

/**
 * The events of one watched directory. Entries come as the directory's path
 * (ending in "/") followed by the entry name; events on the directory itself
 * with its path alone. All default to nothing.
 */
class DirHandler : public Handler, public Watchable
{
public:
    virtual void onAttributesChanged(const std::string &path) { (void)path; }
    virtual void onClosed(const std::string &path) { (void)path; }
    virtual void onDeleted(const std::string &path) { (void)path; }
    virtual void onMoved(const std::string &path) { (void)path; }
    virtual void onOpened(const std::string &path) { (void)path; }
    virtual void onCreated(const std::string &path) { (void)path; }
    /// The cookie pairs the two halves of one rename; pairing them is the handler's business.
    virtual void onMovedFrom(const std::string &path, unsigned int cookie) { (void)path, (void)cookie; }
    virtual void onMovedTo(const std::string &path, unsigned int cookie) { (void)path, (void)cookie; }
    virtual void onAccessed(const std::string &path) { (void)path; }
    /// A file entry closed; written when it had been open for writing.
    virtual void onClosed(const std::string &path, bool written) { (void)path, (void)written; }
    virtual void onModified(const std::string &path) { (void)path; }
};

/**
 * The entries of one directory, by kind of subject (Self, Dir, File). Like
 * FileWatcher, constructed stopped; a callback may destroy it.
 */
class DirWatcher : public INotifyWatcher
{
public:
    static constexpr int Accessed = 0x1;
    static constexpr int Modified = 0x2;
    static constexpr int AttributesChanged = 0x4;
    static constexpr int Closed = 0x18;
    static constexpr int Opened = 0x20;
    static constexpr int MovedFrom = 0x40;
    static constexpr int MovedTo = 0x80;
    static constexpr int Created = 0x100;
    static constexpr int Deleted = 0x600;
    static constexpr int Moved = 0x800;

    static constexpr int Self = 1;
    static constexpr int Dir = 2;
    static constexpr int File = 4;

    /**
     * Throws std::runtime_error "Cannot access file/directory for reading: <path>"
     * or "Path does not point to a valid directory!".
     */
    DirWatcher(const char *path, int events, int targets, DirHandler *handler);

    void onReceived(const inotify_event *event) override;

private:
    DirHandler *_handler;
    int _targets;
};

} // namespace Norvander::Event
