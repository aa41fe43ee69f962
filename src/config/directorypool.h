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
 * than by a writer that will close it (a symbolic or hard link), or moved
 * into its directory: so a certificate is reloaded once it is complete, and
 * once per change, not once per write().
 */
#include "config/filehandler.h"
#include "foundation/event/dirwatcher.h"

#include <map>
#include <memory>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Config
{

class DirectoryPool;

/// The subscriptions to the entries of one directory.
class WatchedDirectory : private Norvander::Event::DirHandler
{
public:
    /// The directory ends in "/". Throws when it cannot be watched.
    WatchedDirectory(DirectoryPool *pool, const std::string &directory);
    WatchedDirectory(const WatchedDirectory &) = delete;
    WatchedDirectory &operator=(const WatchedDirectory &) = delete;
    ~WatchedDirectory() override;

    void subscribe(const std::string &path, FileHandler *handler);
    void unsubscribe(const std::string &path, FileHandler *handler);
    bool empty() const { return _subscriptions.empty(); }

private:
    void onCreated(const std::string &path) override;
    void onClosed(const std::string &path, bool written) override;
    void onMovedTo(const std::string &path, unsigned int cookie) override;

    /// Every handler subscribed to the path, while it stays subscribed.
    void notify(const std::string &path);

    std::multimap<std::string, FileHandler *> _subscriptions;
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

private:
    Norvander::Event::Loop *_loop;
    std::map<std::string, std::unique_ptr<WatchedDirectory>> _directories;
};

} // namespace Config
