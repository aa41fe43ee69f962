#include "spool/file.h"

#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "spool/aside.h"

#include <cerrno>
#include <cstring>
#include <ev.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Spool
{

namespace
{
/// Pieces per readable event: a large file must not hold the spool thread from the others.
constexpr int piecesPerEvent = 64;
constexpr size_t pieceSize = 1024;
} // namespace

int File::open(const std::string &path)
{
    // Whoever may write the spool directory must not make us read (and publish) a file elsewhere through a link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        int error = errno;
        if (error != ENOENT)
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Could not open file " << path << ": " << std::strerror(error) << " (" << error << ")";
        throw std::runtime_error("could not open file " + std::to_string(error));
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    {
        ::close(fd);
        throw std::runtime_error(path + " is not a regular file");
    }
    // Another name of the same file may be anywhere on the file system, and a hard link needs no right on the
    // file: whoever may write the directory could make us publish a file only we may read.
    if (opened.st_nlink > 1)
    {
        ::close(fd);
        throw Linked(path + " has " + std::to_string(opened.st_nlink) + " links");
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        throw std::runtime_error("Could not open " + path + " (locked by another Kestrom instance)");
    }
    // Removed or replaced between the open and the lock: another instance has finished with it.
    struct stat named;
    if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
    {
        ::close(fd);
        throw std::runtime_error("The file " + path + " no longer exists");
    }
    return fd;
}

File::File(Norvander::Event::Loop *loop, const std::string &path, Handler *handler)
    : _path(path), _fd(open(path)), _watcher(loop, _fd, EV_READ, this), _handler(handler)
{
}

File::~File()
{
    _watcher.stop();
    ::close(_fd);
}

void File::onReadable(int fd)
{
    char buffer[pieceSize];
    for (int piece = 0; piece < piecesPerEvent; ++piece)
    {
        ssize_t size = ::read(fd, buffer, sizeof(buffer));
        if (size > 0)
        {
            _content.append(buffer, static_cast<size_t>(size));
            continue;
        }
        if (size < 0 && errno == EINTR) continue;
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (size < 0)
        {
            const int error = errno;
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Could not read file " << _path << ": " << std::strerror(error) << " (" << error << ")";
        }
        _watcher.stop();
        // Either call may hand this file to a worker or destroy it: nothing here may be touched afterwards.
        if (size == 0)
            _handler->onLoaded(this);
        else
            _handler->onFailed(this);
        return;
    }
}

FileLoader::FileLoader(Norvander::Event::Loop *loop, Handler *handler, const std::string &path,
                       const std::optional<std::string> &fail)
    : _loop(loop), _handler(handler), _timer(nullptr, 0, 0, this), _path(path), _fail(fail)
{
}

void FileLoader::start(double seconds)
{
    _timer.set(seconds, 0);
    _timer.start(_loop->loop());
}

bool FileLoader::load()
{
    try
    {
        _file = std::make_unique<File>(_loop, _path, static_cast<File::Handler *>(this));
        return true;
    }
    catch (const File::Linked &linked)
    {
        // unread, and out of the way so that it is not refused at every start
        setAside(_path, _fail, _loop->now(),
                 std::string(linked.what()) + ": not read, as it may be a file from elsewhere");
        return false;
    }
    catch (const std::exception &)
    {
        // the file stays where it is; a close after writing or the next start brings it again
        return false;
    }
}

void FileLoader::onExpired()
{
    if (!load()) _handler->onFailed(this);
}

void FileLoader::onLoaded(const File *)
{
    _handler->onLoaded(this, std::move(_file));
}

void FileLoader::onFailed(const File *)
{
    _handler->onFailed(this);
}

} // namespace Spool
