#pragma once
/*
 * The console's WebSocket thread together with the registry of the SMTP traffic spies that wait for a connection
 * (spy.h). The SMTP workers read `count` without a lock to learn that no connection of theirs is watched; the
 * registry's list changes only under the lock, which comes before any spy's own lock.
 *
 * The console's WebSocket streams apart from the console (namespace `Web`): `Thread` ("websockets", its own loop)
 * takes streams over from the web loop after the hand-over, each stream's `Socket` queues values and pings from any
 * thread and writes them as `Buffer` messages on a wake-up, nothing more until the output drained, closing with
 * 1008 once 10,000 values wait; `Sockets` (the thread and the registry of free spies) and `Pool`, which the
 * application closes at shutdown (1001 to every stream) before the web server goes; the /monitor `Spy` (a stream
 * that waits in the registry, follows one SMTP connection at a time by its variables, drops the skippable events
 * for "interval" seconds after a message and while two pings are unanswered, a pong answering none changing
 * nothing, and is deleted by whichever side holds it once closed) and `Spies`, the list of one SMTP session, which
 * takes no lock while the registry is empty.
 *
 * It links: web, status, web_form, config, httpd, dns, foundation_event, foundation_json, foundation_toolbox.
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
