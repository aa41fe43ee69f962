#include "amqp/libevhandler.h"
#include "amqp/tcpconnection.h"
#include <algorithm>
#include <poll.h>
#include <vector>

namespace AMQP
{

class LibEvHandler::Wrapper
{
    /// One watched descriptor of the connection.
    struct Watcher
    {
        struct ev_loop *loop;
        ev_io io;

        Watcher(struct ev_loop *loop, Wrapper *wrapper, int fd, int events, int priority) : loop(loop)
        {
            ev_io_init(&io, callback, fd, events);
            io.data = wrapper;
            ev_set_priority(&io, priority);
            ev_io_start(loop, &io);
        }
        Watcher(const Watcher &) = delete;
        Watcher &operator=(const Watcher &) = delete;
        ~Watcher() { ev_io_stop(loop, &io); }

        void set(int events)
        {
            ev_io_stop(loop, &io);
            ev_io_set(&io, io.fd, events);
            ev_io_start(loop, &io);
        }

        static void callback(struct ev_loop *, ev_io *io, int events)
        {
            static_cast<Wrapper *>(io->data)->onActive(io->fd, events);
        }
    };

    TcpConnection *_connection;
    struct ev_loop *_loop;
    ev_timer _timer;
    std::list<std::unique_ptr<Watcher>> _watchers;
    int _priority;
    ev_tstamp _next = 0;
    ev_tstamp _expire;
    uint16_t _timeout = 0;

    static void expired(struct ev_loop *, ev_timer *timer, int) { static_cast<Wrapper *>(timer->data)->onExpired(); }

    void schedule(ev_tstamp now)
    {
        ev_timer_set(&_timer, std::min(_expire, _next) - now, 0.0);
        ev_timer_start(_loop, &_timer);
    }

    ev_tstamp interval() const { return std::max(_timeout / 2, 1); }

    /// Whether the peer has sent something (or ended) that is not read yet.
    bool waiting() const
    {
        std::vector<pollfd> fds;
        for (const auto &watcher : _watchers)
            fds.push_back({watcher->io.fd, POLLIN, 0});
        return !fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0;
    }

public:
    Wrapper(struct ev_loop *loop, TcpConnection *connection, int priority)
        : _connection(connection), _loop(loop), _priority(priority), _expire(ev_now(loop) + 60.0)
    {
        // the set-up of the connection (resolution, TCP, TLS, the AMQP handshake) gets 60 seconds
        ev_timer_init(&_timer, expired, 60.0, 0.0);
        _timer.data = this;
        ev_set_priority(&_timer, priority);
        ev_timer_start(_loop, &_timer);
        ev_unref(_loop);
    }
    Wrapper(const Wrapper &) = delete;
    Wrapper &operator=(const Wrapper &) = delete;

    virtual void onActive(int fd, int events)
    {
        // a sign of life is something read; writability says nothing about the peer
        if (_timeout != 0 && (events & EV_READ)) _expire = ev_now(_loop) + 1.5 * _timeout;
        _connection->process(fd, events);
    }

    virtual void onExpired()
    {
        ev_ref(_loop);
        ev_tstamp now = ev_now(_loop);
        if (_timeout == 0)
        {
            _expire = _next = 0;
            auto state = _connection->state();
            if (state == state_protocol || state == state_handshake) _connection->close(true);
            return;
        }
        if (now >= _expire && !waiting())
        {
            _expire = _next = 0;
            _timeout = 0;
            _connection->close(true);
            return;
        }
        // what the peer sent in time still waits to be read when the loop ran late (a busy machine): this timer
        // comes before the reads of the same turn, which will push the bound out
        if (now >= _expire) _expire = now + 1.5 * _timeout;
        bool due = now >= _next;
        if (due) _next = now + interval();
        schedule(now);
        ev_unref(_loop);
        // last: a send that fails at once reports to the owner, who may close the connection and so
        // destroy this wrapper
        if (due) _connection->heartbeat();
    }

    virtual ~Wrapper()
    {
        if (_expire != 0 || _next != 0)
        {
            // a pending timer is counted out of the loop's references; give the reference back
            if (ev_is_active(&_timer)) ev_ref(_loop);
            ev_timer_stop(_loop, &_timer);
        }
    }

    TcpConnection *connection() const { return _connection; }

    void negotiated(uint16_t timeout)
    {
        _timeout = timeout;
        if (timeout == 0) return;
        ev_tstamp now = ev_now(_loop);
        _next = now + interval();
        _expire = now + 1.5 * timeout;
        ev_timer_stop(_loop, &_timer);
        schedule(now);
    }

    void monitor(int fd, int flags)
    {
        auto found = std::find_if(_watchers.begin(), _watchers.end(), [fd](const auto &w) { return w->io.fd == fd; });
        if (flags == 0)
        {
            if (found != _watchers.end()) _watchers.erase(found);
            return;
        }
        if (found != _watchers.end())
            (*found)->set(flags);
        else
            _watchers.push_back(std::make_unique<Watcher>(_loop, this, fd, flags, _priority));
    }
};

LibEvHandler::LibEvHandler(struct ev_loop *loop, int priority) : _loop(loop), _priority(priority) {}

LibEvHandler::~LibEvHandler() = default;

LibEvHandler::Wrapper *LibEvHandler::find(TcpConnection *connection)
{
    for (auto &wrapper : _wrappers)
        if (wrapper->connection() == connection) return wrapper.get();
    return nullptr;
}

LibEvHandler::Wrapper *LibEvHandler::lookup(TcpConnection *connection)
{
    if (auto *wrapper = find(connection)) return wrapper;
    _wrappers.push_back(std::make_unique<Wrapper>(_loop, connection, _priority));
    return _wrappers.back().get();
}

void LibEvHandler::monitor(TcpConnection *connection, int fd, int flags)
{
    Wrapper *wrapper = flags == 0 ? find(connection) : lookup(connection);
    if (wrapper) wrapper->monitor(fd, flags);
}

uint16_t LibEvHandler::onNegotiate(TcpConnection *connection, uint16_t interval)
{
    lookup(connection)->negotiated(interval);
    return interval;
}

void LibEvHandler::onDetached(TcpConnection *connection)
{
    auto found = std::find_if(_wrappers.begin(), _wrappers.end(),
                              [connection](const auto &wrapper) { return wrapper->connection() == connection; });
    if (found == _wrappers.end()) return;
    // out of the list first: the wrapper's destruction must not meet a lookup of itself
    std::unique_ptr<Wrapper> wrapper = std::move(*found);
    _wrappers.erase(found);
}

} // namespace AMQP
