#include "config/watchedfile.h"

#include "config/directorypool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace Config
{

namespace
{

// As the kernel's limit on links followed in one lookup.
constexpr int maximumLinks = 40;

std::string target(const std::filesystem::path &link)
{
    std::vector<char> buffer(4096);
    ssize_t size = readlink(link.c_str(), buffer.data(), buffer.size());
    if (size <= 0) return {};
    std::filesystem::path read(std::string(buffer.data(), size_t(size)));
    return read.is_absolute() ? read.string() : (link.parent_path() / read).string();
}

bool link(const std::filesystem::path &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

/**
 * The entry to watch for a path, and the path through it when it is a link:
 * the first link among the directories of the path, else the path itself.
 * "." and ".." are taken as the walk meets them, so ".." after a link means
 * the parent of where the link leads.
 */
std::pair<std::string, std::string> entry(const std::filesystem::path &path)
{
    std::vector<std::filesystem::path> names;
    for (const auto &name : path.relative_path())
        names.push_back(name);
    std::filesystem::path prefix = path.root_path();
    for (size_t i = 0; i + 1 < names.size(); ++i)
    {
        if (names[i] == "." || names[i].empty()) continue;
        if (names[i] == "..")
        {
            prefix = prefix.parent_path();
            continue;
        }
        prefix /= names[i];
        if (!link(prefix)) continue;
        std::filesystem::path rest = target(prefix);
        for (size_t j = i + 1; j < names.size(); ++j)
            rest /= names[j];
        return {prefix.string(), rest.string()};
    }
    if (!names.empty()) prefix /= names.back();
    return {prefix.string(), link(prefix) ? target(prefix) : std::string()};
}

} // namespace

WatchedFile::WatchedFile(DirectoryPool *pool, const std::filesystem::path &path, FileHandler *handler,
                         WatchedFile *parent)
    : _pool(pool), _path(path.string()), _handler(handler), _parent(parent)
{
    if (!path.is_absolute()) throw std::runtime_error("Watched files need an absolute path: " + _path);
    std::tie(_watched, _next) = entry(path);
    // a configured file in a directory that is missing is an error; one that goes later is waited for
    if (_parent == nullptr)
        _pool->subscribe(_watched, this);
    else if (!subscribe())
        return;
    _subscribed = true;
    build();
}

WatchedFile::~WatchedFile()
{
    _child.reset();
    _waiting.reset();
    if (_subscribed) _pool->unsubscribe(_watched, this);
}

bool WatchedFile::monitors(const std::string &path) const
{
    return path == _path || path == _watched || (_child && _child->monitors(path));
}

bool WatchedFile::subscribe()
{
    try
    {
        _pool->subscribe(_watched, this);
        return true;
    }
    catch (const std::runtime_error &)
    {
    }
    // No directory to watch the entry in (removed, or not made yet): its coming is watched in its parent.
    std::filesystem::path directory = std::filesystem::path(_watched).parent_path();
    if (directory == std::filesystem::path(_watched) || directory.empty()) return false;
    try
    {
        _waiting = std::make_unique<WatchedFile>(_pool, directory, nullptr, this);
    }
    catch (const std::exception &)
    {
    }
    return false;
}

void WatchedFile::build()
{
    if (_next.empty()) return;
    int depth = 0;
    for (const WatchedFile *above = this; above != nullptr; above = above->_parent, ++depth)
        if (above->_watched == _next || above->_path == _next) return;
    if (depth >= maximumLinks) return;
    try
    {
        _child = std::make_unique<WatchedFile>(_pool, _next, nullptr, this);
    }
    catch (const std::exception &)
    {
        // a link that leads nowhere: the link itself stays watched
    }
}

void WatchedFile::rebuild()
{
    // The new subscriptions first, then the old ones go: a directory watch that both share stays, with the
    // events it has queued.
    std::unique_ptr<WatchedFile> child = std::move(_child);
    std::unique_ptr<WatchedFile> waiting = std::move(_waiting);
    const std::string watched = _watched;
    const bool subscribed = _subscribed;
    std::tie(_watched, _next) = entry(_path);
    _subscribed = subscribe();
    if (_subscribed) build();
    child.reset();
    waiting.reset();
    if (subscribed) _pool->unsubscribe(watched, this);
}

void WatchedFile::onModified(const std::string &path)
{
    (void)path;
    WatchedFile *top = this;
    while (top->_parent != nullptr)
        top = top->_parent;
    // the whole chain again from the top: this one may be gone after it
    top->rebuild();
    // nothing to load behind the path (a directory that went, a link into nothing): its coming is told
    struct stat status;
    if (stat(top->_path.c_str(), &status) != 0) return;
    // last, and with a copy: the handler may destroy the whole chain
    std::string configured = top->_path;
    if (top->_handler != nullptr) top->_handler->onModified(configured);
}

} // namespace Config
