#include "application/lock.h"

#include "foundation/toolbox/writeall.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace
{

/**
 * The process id recorded in the file, 0 when there is none to be read. The
 * descriptor does not block, so a FIFO planted at the path cannot stall the
 * start, and only a regular file is read.
 */
pid_t recorded(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat status;
    std::string text;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    {
        char buffer[64];
        ssize_t got = read(fd, buffer, sizeof buffer - 1);
        if (got > 0) text.assign(buffer, size_t(got));
    }
    close(fd);
    const char *start = text.c_str();
    while (isspace(static_cast<unsigned char>(*start)))
        ++start;
    char *end = nullptr;
    long number = strtol(start, &end, 10);
    if (end == start || number <= 0 || number != pid_t(number)) return 0;
    return pid_t(number);
}

} // namespace

Lock::Lock(const char *path, const char *user)
{
    if (path == nullptr) return;

    pid_t pid = recorded(path);
    // Its own id is no second server: a killed run's id that came round again, as pid 1 in a
    // container does at every start, would otherwise lock the server out for good.
    if (pid != 0 && pid != getpid() && kill(pid, 0) == 0)
        throw std::runtime_error("Already running with pid " + std::to_string(pid));

    const passwd *owner = nullptr;
    if (user != nullptr)
    {
        owner = getpwnam(user);
        if (owner == nullptr)
            throw std::runtime_error(std::string("Failed to create lock file for ") + user + ": user does not exist");
    }

    std::string failed = std::string("Failed to open ") + path + " for writing";
    // No O_TRUNC: a file is emptied only once it is known to be a regular one.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) throw std::runtime_error(failed);
    struct stat status;
    // A second name is a hard link someone planted: emptying it would empty the file it also names.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1)
    {
        close(fd);
        throw std::runtime_error(failed);
    }

    bool written = ftruncate(fd, 0) == 0 && Norvander::Toolbox::writeAll(fd, std::to_string(getpid()) + "\n");
    bool owned = !written || owner == nullptr || fchown(fd, owner->pw_uid, owner->pw_gid) == 0;
    // close reports a failed write-back on some file systems
    if (close(fd) != 0) written = false;
    if (!written)
    {
        unlink(path);
        throw std::runtime_error(std::string("Failed to write ") + path);
    }
    if (!owned)
    {
        unlink(path);
        throw std::runtime_error(std::string("Failed to change ownership of ") + path + " to user " + user);
    }
    _path = path;
}

Lock::~Lock()
{
    if (!_path.empty()) unlink(_path.c_str());
}
