#pragma once
/*
 * Watching configuration files (certificates and keys) for changes, so that
 * servers reload them without a restart.
 *
 * A DirectoryPool keeps one inotify watch per directory that holds a watched
 * file, shared by every file watched there, and frees a directory's watch
 * with its last file. Everything (pool, directories, WatchedFile, handlers)
 * lives on the pool's loop, usually the main loop; handlers are called there.
 *
 * A file counts as changed when it is closed after writing, created other
 * than by a writer that will close it (a symbolic or hard link, also one whose
 * source is unlinked at once), or moved into its directory: so a certificate
 * is reloaded once it is complete, and once per change, not once per write().
 * A regular file that appears with a single name and is not closed after
 * writing within `settling` seconds was linked into place, and counts then.
 *
 * A watched directory that is removed or renamed is retired: its subscribers
 * are told (with their own paths) and subscribe again, on the directory made
 * in its place or, while there is none, on its parent.
 */
#include "config/filehandler.h"
#include "foundation/event/dirwatcher.h"
#include "foundation/event/watcher.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Config
{

class DirectoryPool;

/// The subscriptions to the entries of one directory.
class WatchedDirectory : private Norvander::Event::DirHandler, private Norvander::Event::TimerHandler
{
public:
    /// Seconds within which a new regular file's writer closes it.
    static constexpr double settling = 1.0;

    /// The directory ends in "/". Throws when it cannot be watched.
    WatchedDirectory(DirectoryPool *pool, const std::string &directory);
    WatchedDirectory(const WatchedDirectory &) = delete;
    WatchedDirectory &operator=(const WatchedDirectory &) = delete;
    ~WatchedDirectory() override;

    void subscribe(const std::string &path, FileHandler *handler);
    /// Whether the subscription was here.
    bool unsubscribe(const std::string &path, FileHandler *handler);
    bool empty() const { return _subscriptions.empty(); }
    const std::string &path() const { return _path; }

private:
    void onCreated(const std::string &path) override;
    void onClosed(const std::string &path, bool written) override;
    void onMovedTo(const std::string &path, unsigned int cookie) override;
    /// The directory itself went (removed, or renamed away): its watch no longer sees what its path holds.
    void onDeleted(const std::string &path) override;
    void onMoved(const std::string &path) override;
    /// The new files that no writer closed meanwhile: linked into place.
    void onExpired() override;

    /// Every handler subscribed to the path, while it stays subscribed.
    void notify(const std::string &path);
    void vanished(const std::string &path);

    DirectoryPool *_pool;
    std::string _path;
    std::multimap<std::string, FileHandler *> _subscriptions;
    /// Regular files that appeared with one name and wait for their writer's close.
    std::set<std::string> _created;
    Norvander::Event::TimerWatcher _settle;
    Norvander::Event::DirWatcher _watcher;
};

class DirectoryPool
{
public:
    explicit DirectoryPool(Norvander::Event::Loop *loop) : _loop(loop) {}
    DirectoryPool(const DirectoryPool &) = delete;
    DirectoryPool &operator=(const DirectoryPool &) = delete;
    /// Every watch still subscribed must be gone first.
    virtual ~DirectoryPool() = default;

    Norvander::Event::Loop *loop() const { return _loop; }

    /// An absolute path; throws std::runtime_error when its directory cannot be watched.
    void subscribe(const std::string &path, FileHandler *handler);
    /// Harmless for what was never subscribed.
    void unsubscribe(const std::string &path, FileHandler *handler);

    /// The number of directories watched.
    size_t size() const { return _directories.size(); }

    /// From a directory whose own watch went dead: later subscriptions to its path get a new watch; it lives on
    /// until its last subscriber has left.
    void retire(WatchedDirectory *directory);

private:
    Norvander::Event::Loop *_loop;
    std::map<std::string, std::unique_ptr<WatchedDirectory>> _directories;
    std::list<std::unique_ptr<WatchedDirectory>> _retired;
};

} // namespace Config
