#pragma once
#include "config/filehandler.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Config
{

class DirectoryPool;

/**
 * One watched file and the chain of symbolic links that leads to it. A link
 * anywhere on the path (the file itself, or a directory on the way, as in a
 * "..data" link of a certificate manager) is watched in its own directory,
 * and the rest of the path, read through it, by a child. A change of any of
 * them builds the chain below it again and tells the top handler once, with
 * the configured path, when something is there to load. A link that loops or
 * leads nowhere ends the chain there, still watched, so that mending it is
 * seen; so does a directory on the way that goes (removed, or renamed away):
 * its parent is watched until one is there again. Lives on the pool's loop.
 */
class WatchedFile : public FileHandler
{
public:
    /**
     * An absolute path. The top of a chain has no parent and gets the handler;
     * throws std::runtime_error when its directory cannot be watched.
     */
    WatchedFile(DirectoryPool *pool, const std::filesystem::path &path, FileHandler *handler,
                WatchedFile *parent = nullptr);
    WatchedFile(const WatchedFile &) = delete;
    WatchedFile &operator=(const WatchedFile &) = delete;
    /// Unsubscribes the whole chain; nothing more is reported.
    ~WatchedFile() override;

    /// The configured path.
    const std::string &path() const { return _path; }
    /// Whether the path is this file or a link of its chain.
    bool monitors(const std::string &path) const;

private:
    /// From the directory: the entry this one watches changed.
    void onModified(const std::string &path) override;
    /// The child for the rest of the path behind a link, when there is one.
    void build();
    /// Subscribes the entry; false when its directory is missing, whose coming is then waited for.
    bool subscribe();
    /// Resolves the path again and subscribes what it leads through now.
    void rebuild();

    DirectoryPool *_pool;
    std::string _path;
    FileHandler *_handler;
    WatchedFile *_parent;
    /// The entry subscribed to: the path itself, or the first link on it.
    std::string _watched;
    /// Where the path leads through that link; empty without one.
    std::string _next;
    std::unique_ptr<WatchedFile> _child;
    /// While the directory of the entry is missing: the watch of that directory's own path.
    std::unique_ptr<WatchedFile> _waiting;
    bool _subscribed = false;
};

} // namespace Config
