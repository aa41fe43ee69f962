#pragma once
#include "auth/crypt.h"
#include "auth/engine.h"
#include "foundation/event/filewatcher.h"

#include <map>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::File
{

/**
 * A file of "user:hash" lines, read whole at construction and again after every
 * modification in place. A file replaced by a rename is not noticed. The first
 * line for a user wins; a file unreadable at a reload admits nobody.
 */
class Engine : public Auth::Engine, private Event::FileHandler
{
public:
    /// Throws std::runtime_error for an unreadable path or a directory.
    Engine(Event::Loop *loop, const char *path);
    ~Engine() override;

    Operation *authenticate(const char *user, const char *password, Auth::Handler *handler) override;

    /// Replaces all entries with the file's contents.
    void load(const char *path);

private:
    struct Entry
    {
        /// The hash up to its last '$'; empty when it has none.
        std::string setting;
        std::string hash;
    };

    void onModified(const std::string &path) override;

    Event::Loop *_loop;
    std::string _path;
    Event::FileWatcher _watcher;
    std::map<std::string, Entry> _entries;
    Crypt _crypt;
};

} // namespace Norvander::Auth::File
