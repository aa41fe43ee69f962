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
    _pool->subscribe(_watched, this);
    build();
}

WatchedFile::~WatchedFile()
{
    _child.reset();
    _pool->unsubscribe(_watched, this);
}

bool WatchedFile::monitors(const std::string &path) const
{
    return path == _path || path == _watched || (_child && _child->monitors(path));
}

void WatchedFile::build()
{
    _child.reset();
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
        // a link into a directory that is missing: the link itself stays watched
    }
}

void WatchedFile::onModified(const std::string &path)
{
    (void)path;
    _next = entry(_path).second;
    build();
    WatchedFile *top = this;
    while (top->_parent != nullptr)
        top = top->_parent;
    // last, and with a copy: the handler may destroy the whole chain
    std::string configured = top->_path;
    if (top->_handler != nullptr) top->_handler->onModified(configured);
}

} // namespace Config
