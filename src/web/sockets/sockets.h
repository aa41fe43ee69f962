#pragma once
/*
 * The console's WebSocket thread together with the registry of the SMTP traffic spies that wait for a connection.
 * Nothing registers a spy yet, so the registry stays empty and `count` 0, which the SMTP workers read without a
 * lock to learn that no connection of theirs is watched.
 */
#include "web/sockets/thread.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Web
{

class Spy;

class Sockets
{
public:
    Sockets() = default;
    Sockets(const Sockets &) = delete;
    Sockets &operator=(const Sockets &) = delete;
    /// Frees the spy list (not the spies), then ends the thread.
    virtual ~Sockets() = default;

    Thread &thread() { return _thread; }
    /// Any thread, at shutdown: the thread closes every stream it carries.
    void close() { _thread.close(); }
    /// Spies waiting for an SMTP connection; any thread.
    size_t count() const { return _count.load(); }

private:
    Thread _thread;
    std::mutex _lock;
    std::vector<Spy *> _spies;
    std::atomic<size_t> _count{0};
};

} // namespace Web
