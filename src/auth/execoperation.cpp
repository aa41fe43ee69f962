#include "auth/execoperation.h"

#include "auth/pipe.h"
#include "foundation/event/childloop.h"
#include "foundation/event/loop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace Norvander::Auth::Exec
{

namespace
{

/// Makes `from` the descriptor `to` of the program, in the child after fork.
bool place(int from, int to)
{
    // A server without descriptors 0 to 2 hands out those very numbers, and dup2
    // onto itself would leave close-on-exec set.
    if (from == to) return fcntl(to, F_SETFD, 0) == 0;
    return dup2(from, to) == to;
}

/// Child side after fork: only async-signal-safe calls.
[[noreturn]] void exec(int input, int null, const char *program, const char *user)
{
    if (!place(input, 0) || !place(null, 1) || !place(null, 2)) _exit(127);
    // Whatever else the server holds open (sockets, files) stays out of the program.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    execlp(program, program, user, static_cast<char *>(nullptr));
    _exit(127);
}

/// A program that ended before reading must not kill the server with SIGPIPE.
void writeQuietly(int fd, const char *text)
{
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t written = write(fd, text, std::strlen(text));
    if (written < 0 && errno == EPIPE && !sigismember(&old, SIGPIPE))
    {
        struct timespec none = {0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

template <typename LoopType>
Operation<LoopType>::Operation(LoopType *loop, const std::string &program, const char *user, const char *password,
                               Auth::Handler *handler, double timeout)
    : Auth::Operation(handler, user), _timer(nullptr, timeout, 0.0, this)
{
    Pipe input;
    // Output is discarded rather than piped: an unread pipe would stall a talkative program.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) throw std::runtime_error(std::strerror(errno));
    // Without the process's fork handlers: the child only execs, so it needs none of what they keep working in a
    // child (the logs park their threads for the fork and start new ones in the child, which allocates). A child
    // that allocates while another thread held an allocator lock could hang before its exec.
    _pid = _Fork();
    if (_pid == 0) exec(input.reader(), null, program.c_str(), user);
    ::close(null);
    if (_pid < 0) throw std::runtime_error("failed to start subprocess " + program);
    input.close();

    // The password fits a pipe's buffer; anything beyond it would be lost, which only
    // shortens a password of over 64 KiB. Closing the end then gives the program end of input.
    int flags = fcntl(input.writer(), F_GETFL);
    fcntl(input.writer(), F_SETFL, flags | O_NONBLOCK);
    writeQuietly(input.writer(), password);
    input.closeWriter();

    _watcher.emplace(loop, _pid, static_cast<Event::ChildHandler *>(this));
    _timer.start(static_cast<Event::Loop *>(loop)->loop());
}

template <typename LoopType> Operation<LoopType>::~Operation()
{
    if (_pid > 0) kill(_pid, SIGKILL);
}

template <typename LoopType> void Operation<LoopType>::cancel()
{
    if (reported()) return;
    if (_pid > 0) kill(_pid, SIGABRT);
    _pid = -1;
    delete this;
}

template <typename LoopType> void Operation<LoopType>::onChildStatusChange(int pid, int status)
{
    (void)pid;
    _pid = -1;
    verdict(status == 0);
    delete this;
}

template <typename LoopType> void Operation<LoopType>::onExpired()
{
    // The loop's child handling reaps the killed process; nobody waits for it here.
    if (_pid > 0) kill(_pid, SIGKILL);
    _pid = -1;
    verdict(false);
    delete this;
}

template class Operation<Event::MainLoop>;
template class Operation<Event::ChildLoop>;

} // namespace Norvander::Auth::Exec
