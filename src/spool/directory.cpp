#include "spool/directory.h"

#include "config/spool.h"
#include "foundation/toolbox/threadproperties.h"

#include <dirent.h>
#include <ev.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace Spool
{

namespace
{
/// Closes after writing and renames into the directory are what the intake takes; closes without writing only
/// share the watch.
constexpr int events = Norvander::Event::DirWatcher::Closed | Norvander::Event::DirWatcher::MovedTo;
} // namespace

void Files::traverse(const std::function<void(const std::string &name)> &callback) const
{
    DIR *directory = opendir(_path.c_str());
    if (directory == nullptr) return;
    while (const dirent *entry = readdir(directory))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // not followed: a link would make any file the process may read a message of the directory's writer
        struct stat status;
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        callback(name);
    }
    closedir(directory);
}

Directory::Directory(RabbitMQ::Publishers *publishers, const Config::Spool &config)
    : Directory(std::make_unique<Publishers>(publishers), nullptr, config)
{
}

Directory::Directory(Inbox *inbox, const Config::Spool &config) : Directory(nullptr, inbox, config) {}

Directory::Directory(std::unique_ptr<Inbox> own, Inbox *inbox, const Config::Spool &config)
    : _own(std::move(own)), _inbox(_own ? _own.get() : inbox), _config(config),
      _watcher(config.directory().c_str(), events, Norvander::Event::DirWatcher::File, this), _stop(nullptr, this),
      _pool(this, &_loop, static_cast<size_t>(std::max(1L, config.threads())))
{
    if (!config.failDirectory().empty()) _fail = config.failDirectory();
    if (!_watcher.start(_loop.inotify())) throw std::runtime_error("unable to watch directory: " + config.directory());
    // Listed before the constructor returns: whatever is written into the directory afterwards comes through
    // the watch. The watch is already on, so a file closed during the listing may come twice; the second
    // finds it locked or gone.
    Files(_watcher.path()).traverse([this](const std::string &name) { _queue.push_back(_watcher.path() + name); });
    _stop.start(_loop.loop());
    // The stop signal alone does not keep the loop running, so the spool thread never has to stop it while
    // the creating thread may still signal it; it goes after the join.
    ev_unref(_loop.loop());
    _thread = std::thread(&Directory::run, this);
    Norvander::Toolbox::ThreadProperties(_thread).setName("spooldir");
}

Directory::~Directory()
{
    _stop.synchronize();
    _thread.join();
    ev_ref(_loop.loop());
    _stop.stop();
}

void Directory::run()
{
    next();
    ev_run(_loop.loop(), 0);
}

void Directory::add(const std::string &path)
{
    _queue.push_back(path);
    next();
}

void Directory::next()
{
    while (_loading < static_cast<uint64_t>(std::max(1L, _config.openFiles())) && !_queue.empty())
    {
        std::string path = std::move(_queue.front());
        _queue.pop_front();
        auto loader = std::make_unique<FileLoader>(&_loop, static_cast<FileLoader::Handler *>(this), path, _fail);
        if (_config.delay() > 0)
            loader->start(_config.delay());
        else if (!loader->load())
            continue;
        const FileLoader *key = loader.get();
        _loaders.emplace(key, std::move(loader));
        ++_loading;
    }
}

void Directory::onClosed(const std::string &path, bool written)
{
    if (written && !_stopping) add(path);
}

void Directory::onMovedTo(const std::string &path, unsigned int)
{
    // a rename brings a file that is complete; a symbolic link is left out, as at start
    struct stat status;
    if (!_stopping && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) add(path);
}

void Directory::onLoaded(const FileLoader *loader, std::unique_ptr<File> file)
{
    _pool.add(new Task(_loop.now(), _config, _inbox, _fail, std::move(file), &_pool));
    _loaders.erase(loader);
}

void Directory::onFailed(const FileLoader *loader)
{
    _loaders.erase(loader);
    --_loading;
    next();
}

void Directory::onFinished(const Task *)
{
    --_loading;
    next();
}

void Directory::onSynchronize()
{
    _stopping = true;
    _watcher.stop();
    _queue.clear();
    // Files still waiting or being read are let go unread: nothing on disk changes for them.
    _loaders.clear();
    _pool.stop();
}

} // namespace Spool
