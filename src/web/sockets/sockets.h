#pragma once
/*
 * The console's WebSocket thread together with the registry of the SMTP traffic spies that wait for a connection
 * (spy.h). The SMTP workers read `count` without a lock to learn that no connection of theirs is watched; the
 * registry's list changes only under the lock, which comes before any spy's own lock.
 */
#include "web/sockets/thread.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace Web
{

class Spy;
class Spies;

class Sockets
{
public:
    Sockets() = default;
    Sockets(const Sockets &) = delete;
    Sockets &operator=(const Sockets &) = delete;
    /// Ends the thread first, whose last streams may still leave the registry; then frees the spies it holds.
    virtual ~Sockets();

    Thread &thread() { return *_thread; }
    /// Any thread, at shutdown: the thread closes every stream it carries.
    void close() { _thread->close(); }
    /// Spies waiting for an SMTP connection; any thread.
    size_t count() const { return _count.load(std::memory_order_relaxed); }

private:
    friend class Spy;
    friend class Spies;

    /// Under the lock: the spy goes to the end of the registry.
    void enter(Spy *spy);
    /// Under the lock: whether the spy was in the registry (it is not any more).
    bool leave(Spy *spy);

    // declared before the thread, so that they outlive the streams it ends
    std::mutex _lock;
    std::vector<Spy *> _spies;
    std::atomic<size_t> _count{0};
    /// Spies waiting for their domain's group (under the lock): at the end they are told the pool is gone.
    std::set<Spy *> _waiting;
    std::unique_ptr<Thread> _thread = std::make_unique<Thread>();
};

} // namespace Web
