#include "amqp/tcpresolver.h"
#include "amqp/addressinfo.h"
#include "amqp/flags.h"
#include "amqp/openssl.h"
#include "amqp/sslhandshake.h"
#include "amqp/tcpclosed.h"
#include "amqp/tcpconnected.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AMQP
{

struct TcpResolver::Shared
{
    // set before the thread starts, read by it only
    std::string hostname;
    uint16_t port;
    bool secure;
    int timeout;
    ConnectionOrder order;
    // the pipe's writing end, owned by the state; written under the mutex, and only until abandoned
    int wake;

    // the outcome, under the mutex
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    int socket = -1;
    std::string error;

    Shared(const std::string &hostname, uint16_t port, bool secure, int timeout, const ConnectionOrder &order, int wake)
        : hostname(hostname), port(port), secure(secure), timeout(timeout), order(order), wake(wake)
    {
    }

    void run();
};

namespace
{

/// A connected socket, or -1 with the reason in `error`.
int attempt(const struct addrinfo *candidate, int timeout, std::string &error)
{
    int fd =
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    if (::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS)
    {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    struct pollfd entry = {fd, POLLOUT, 0};
    int result;
    do
        result = ::poll(&entry, 1, timeout < 0 ? -1 : int(std::min<long long>(timeout * 1000LL, INT_MAX)));
    while (result < 0 && errno == EINTR);
    if (result == 0)
        error = "connection timed out";
    else if (result < 0)
        error = std::strerror(errno);
    else
    {
        int code = 0;
        socklen_t length = sizeof code;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
        if (code == 0) return fd;
        error = std::strerror(code);
    }
    ::close(fd);
    return -1;
}

/**
 * The resolver threads of the process. A connection never waits for its thread, but the process does, at its
 * exit, for those that finished their work: a thread still tearing itself down while the process ends races
 * with whatever inspects the threads then (a leak checker stops them all). Threads still connecting are left
 * to the end of the process.
 */
class Threads
{
public:
    static Threads &instance()
    {
        static Threads threads;
        return threads;
    }

    void start(const std::shared_ptr<TcpResolver::Shared> &shared)
    {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread(
            [shared, finished]
            {
                shared->run();
                finished->store(true, std::memory_order_release);
            });
        std::lock_guard<std::mutex> lock(_mutex);
        reap();
        _threads.push_back({std::move(thread), std::move(finished)});
    }

    Threads()
    {
        // A fork copies the list but none of the threads: the child forgets them instead of waiting at its exit
        // for one that had finished its work in the parent but not yet ended. Those that finished are joined
        // first, so that the child inherits no thread that was never joined (a thread checker would count it as
        // leaked, and as alive when the child makes a thread of its own). The list's lock is held across the fork
        // so that the child never inherits it taken.
        ::pthread_atfork(
            []
            {
                auto &threads = instance();
                threads._mutex.lock();
                threads.reap();
            },
            [] { instance()._mutex.unlock(); },
            []
            {
                auto &threads = instance();
                for (auto &entry : threads._threads)
                    // the object names a thread of the parent: overwritten, never joined or detached
                    new (&entry.thread) std::thread();
                threads._threads.clear();
                threads._mutex.unlock();
            });
    }

    ~Threads()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        reap();
        for (auto &entry : _threads)
            entry.thread.detach();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    /// Joins those that are done with their work, which takes them no longer than their exit.
    void reap()
    {
        std::erase_if(_threads,
                      [](Entry &entry)
                      {
                          if (!entry.finished->load(std::memory_order_acquire)) return false;
                          entry.thread.join();
                          return true;
                      });
    }

    std::mutex _mutex;
    std::vector<Entry> _threads;
};

} // namespace

void TcpResolver::Shared::run()
{
    int fd = -1;
    std::string reason;
    AddressInfo candidates;
    if (secure && !OpenSSL::valid())
        reason = "Secure connection cannot be established: libssl.so cannot be loaded";
    else if (int code = candidates.resolve(hostname.c_str(), std::to_string(port).c_str(), order); code != 0)
        reason = gai_strerror(code);
    else
    {
        for (std::size_t i = 0; i < candidates.size() && fd < 0; ++i)
            fd = attempt(candidates[i], timeout, reason);
        if (fd >= 0)
        {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }

    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    if (abandoned)
    {
        if (fd >= 0) ::close(fd);
        return;
    }
    socket = fd;
    error = std::move(reason);
    char byte = 0;
    (void)!::write(wake, &byte, 1);
}

TcpResolver::TcpResolver(TcpParent *parent, const std::string &hostname, uint16_t port, bool secure, int timeout,
                         const ConnectionOrder &order)
    : TcpExtState(parent), _hostname(hostname), _secure(secure),
      _shared(std::make_shared<Shared>(hostname, port, secure, timeout, order, _pipe.out()))
{
    _parent->onIdle(this, _pipe.in(), readable);
    // the thread keeps its own share of the record, so it may outlive this state
    Threads::instance().start(_shared);
}

TcpResolver::~TcpResolver()
{
    _parent->onIdle(this, _pipe.in(), 0);
    std::lock_guard<std::mutex> lock(_shared->mutex);
    // from here the thread leaves the pipe alone: it closes with this state, on the loop's thread, once the loop no
    // longer watches it
    _shared->abandoned = true;
    if (_shared->done && _shared->socket >= 0)
        // connected but never taken over: the base destructor closes it and reports the loss
        _socket = std::exchange(_shared->socket, -1);
}

TcpState *TcpResolver::process(const Monitor &monitor, int fd, int flags)
{
    if (fd != _pipe.in() || !(flags & readable)) return this;
    return proceed(monitor);
}

TcpState *TcpResolver::proceed(const Monitor &monitor)
{
    std::string error;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        if (!_shared->done) return this;
        _socket = std::exchange(_shared->socket, -1);
        error = _shared->error;
    }
    Monitor self(this);
    if (_socket < 0)
    {
        _parent->onError(this, error.c_str(), false);
        if (!monitor.valid() || !self.valid()) return nullptr;
        return new TcpClosed(this);
    }
    _parent->onConnected(this);
    if (!monitor.valid() || !self.valid()) return nullptr;
    try
    {
        if (_secure) return new SslHandshake(this, _hostname, std::move(_out));
        return new TcpConnected(this, std::move(_out));
    }
    catch (const std::exception &exception)
    {
        if (!monitor.valid() || !self.valid()) return nullptr;
        _parent->onError(this, exception.what(), false);
        if (!monitor.valid() || !self.valid()) return nullptr;
        return new TcpClosed(this);
    }
}

} // namespace AMQP
