#include "application/daemon.h"

#include "foundation/toolbox/writeall.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Daemon
{

namespace
{

/**
 * The starting process: reads the report and ends. Its copy of the write end
 * is closed first, so a child that dies without reporting gives end of file
 * rather than a wait without end.
 */
[[noreturn]] void await(Pipe &pipe, pid_t child, std::chrono::milliseconds bound)
{
    int fd = pipe.readEnd();
    close(pipe.writeEnd());
    int32_t status = 0;
    auto *bytes = reinterpret_cast<char *>(&status);
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + bound;
    bool ended = false;
    while (got < sizeof status && !ended)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{fd, POLLIN, 0};
        int ready = poll(&wait, 1, int(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) ended = true;
        if (ready <= 0) continue;
        ssize_t read = ::read(fd, bytes + got, sizeof status - got);
        if (read > 0)
            got += size_t(read);
        else if (read == 0 || errno != EINTR)
            ended = true;
    }
    std::string pid = std::to_string(child);
    if (got < sizeof status)
    {
        Norvander::Toolbox::writeAll(2, ended ? "\nServer ended during start-up (pid " + pid + ")\n\n"
                                              : "\nNo start-up report from pid " + pid + "\n\n");
        _exit(255);
    }
    if (status == 0) Norvander::Toolbox::writeAll(1, "\nRunning in the background with pid " + pid + "\n\n");
    _exit(status);
}

} // namespace

void Pipe::open()
{
    close();
    // close-on-exec: a program the server runs must not hold the report open
    if (pipe2(_fds, O_CLOEXEC) != 0)
    {
        int error = errno;
        _fds[0] = _fds[1] = -1;
        throw std::runtime_error(strerror(error));
    }
}

void Pipe::close()
{
    for (int &fd : _fds)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void Parent::exit(int status)
{
    if (_pipe.writeEnd() >= 0)
    {
        // This process still holds the read end, so a starting process that
        // stopped waiting costs no SIGPIPE here: the report is just not read.
        int32_t report = status;
        ssize_t written;
        do
            written = write(_pipe.writeEnd(), &report, sizeof report);
        while (written < 0 && errno == EINTR);
    }
    _pipe.close();
}

Fork::Fork(std::chrono::milliseconds bound)
{
    _pipe.open();
    pid_t pid = fork();
    if (pid < 0)
    {
        int error = errno;
        _pipe.close();
        throw std::runtime_error(strerror(error));
    }
    if (pid == 0) return;
    await(_pipe, pid, bound);
}

} // namespace Daemon
