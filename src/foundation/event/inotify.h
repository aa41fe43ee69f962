#pragma once
/*
 * File-system notices on an event loop, over one inotify descriptor per loop.
 *
 * `Loop::inotify()` hands out the loop's `INotify` reader, made on first use and
 * shared by every watcher started on it; the loop keeps only a weak pointer, and
 * every started `INotifyWatcher` keeps a shared one, so the reader (and its
 * descriptor) lives exactly as long as some watcher is started on it. The
 * reader alone does not keep the loop running; each started watcher does.
 * Watchers of one inode share one kernel watch with the union of their masks.
 *
 * Everything here runs on the thread of the loop that owns the reader: making
 * the reader, starting, stopping, destroying watchers and their callbacks.
 * Callbacks may stop, restart or destroy their own or other watchers of the
 * same reader. A watcher must not be started on the reader of another thread's loop.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watchable.h"
#include "foundation/event/watcher.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

struct inotify_event;

namespace Norvander::Event
{

class INotifyWatcher;

class INotify : private IoHandler, public std::enable_shared_from_this<INotify>
{
public:
    /// Throws std::runtime_error "Could not create inotify file descriptor!". Use Loop::inotify().
    explicit INotify(Loop *loop);
    INotify(const INotify &) = delete;
    INotify &operator=(const INotify &) = delete;
    ~INotify() override;

    Loop *loop() const { return _loop; }
    int descriptor() const { return _fd; }

    /**
     * After fork, in the child: a new descriptor with every started watcher
     * registered on it again. Keeps the shared one when the kernel gives no new one.
     */
    void reopen();

private:
    friend class INotifyWatcher;

    /// Throws std::runtime_error "Could not read from inotify buffer!" out of the loop callback.
    void onReadable(int fd) override;
    /// The or of the masks of the registered watchers of one kernel watch, leaving out one.
    uint32_t mask(int wd, const INotifyWatcher *except) const;
    void erase(INotifyWatcher *watcher);

    Loop *_loop;
    int _fd;
    IoWatcher _watcher;
    std::set<INotifyWatcher *> _watchers;
    // The walk over _watchers during one read; erase() moves it past a watcher that goes away.
    std::set<INotifyWatcher *>::iterator _cursor;
    bool _walking = false;
};

/// One registration of a path on a reader. Stopped when constructed and when destroyed.
class INotifyWatcher : public Watchable
{
public:
    INotifyWatcher(const INotifyWatcher &) = delete;
    INotifyWatcher &operator=(const INotifyWatcher &) = delete;
    ~INotifyWatcher() override;

    /**
     * Registers the path (restarting a started watcher). False when the kernel
     * refuses the watch; the watcher is then stopped with a negative descriptor.
     */
    bool start(const std::shared_ptr<INotify> &inotify);
    /// Harmless when stopped.
    void stop();

    bool started() const { return _inotify != nullptr; }
    int descriptor() const { return _wd; }
    const std::string &path() const { return _path; }
    uint32_t mask() const { return _mask; }

    /// One event whose descriptor is this watcher's and whose mask shares a bit with its mask.
    virtual void onReceived(const inotify_event *event) = 0;

protected:
    friend class INotify;

    INotifyWatcher(const char *path, uint32_t mask) : _path(path), _mask(mask) {}

    /// The path, or std::runtime_error "Cannot access file/directory for reading: <path>".
    static const char *readable(const char *path);

    std::shared_ptr<INotify> _inotify;
    int _wd = -1;
    std::string _path;
    uint32_t _mask;

private:
    using Inode = std::pair<dev_t, ino_t>;
    /// Whether the path still names the file that the watch was made on.
    bool sameInode() const;

    Inode _inode;
};

} // namespace Norvander::Event
