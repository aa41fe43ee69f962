#pragma once
/*
 * The console's streaming WebSockets, all written on one thread ("websockets") so that no producer (the main loop,
 * the SMTP workers, the web server) ever waits for a browser.
 *
 * A stream's endpoint asks the thread for a `Socket` when its WebSocket connects (`Thread::add`, from onConnected).
 * Producers queue JSON values and pings on it from any thread; the thread takes the queue at its next pass and
 * writes each value as one fragmented text message (`Web::Buffer`), then the pings. While the stream's output has
 * not drained it writes nothing more and the queue grows; at `Socket::bound` waiting values it drops them and closes
 * the stream with 1008, so a browser that stopped reading costs a bounded amount of memory.
 *
 * The endpoint owns its socket and destroys it on the websockets thread (its onClosed) once the stream ended, and
 * passes its onWritable on (`Socket::onWritable`). At shutdown the thread closes every stream it carries with 1001,
 * lets their endpoints answer, and drops the connections of those whose peers did not answer in time, so that each
 * endpoint hears its stream's end and no socket outlives the loop it runs on.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Norvander::Httpd
{
class WebSocket;
}

namespace Web
{

class Thread;

class Socket : private Norvander::Event::SyncHandler
{
public:
    /// Values waiting for a stream that does not drain, at which it is closed with 1008.
    static constexpr size_t bound = 10000;

    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    /// Websockets thread once taken over (its owner's onClosed); drops what is still queued.
    virtual ~Socket();

    /// Any thread: a copy of the value goes out after everything queued before it.
    void send(const Norvander::JSON::Value &value);
    /// Any thread: one ping frame after the messages of the next pass.
    void ping();
    /// Websockets thread, from the endpoint's onWritable: the output drained, writing goes on.
    void onWritable();

    /// Values waiting now.
    size_t waiting() const;

private:
    friend class Thread;
    Socket(Thread *thread, Norvander::Httpd::WebSocket *socket);

    /// Websockets thread: the stream is on the thread's loop now.
    void start(Norvander::Event::Loop *loop);
    /// Websockets thread, at shutdown: no wake-up on the loop any more; later calls only queue.
    void release();
    void onSynchronize() override;

    Thread *_thread;
    Norvander::Httpd::WebSocket *_socket;
    mutable std::mutex _lock;
    std::vector<Norvander::JSON::Value> _messages;
    /// The bound was reached: nothing is queued any more and the stream is closed.
    bool _overflow = false;
    /// Websockets thread: the close for the overflow was sent.
    bool _closed = false;
    /// Websockets thread: written output has not drained yet.
    bool _draining = false;
    /// Taken over by the thread, and cut loose from it again at shutdown (under the lock).
    bool _started = false;
    bool _released = false;
    std::atomic<int> _pings{0};
    /// Started (under the lock) when the thread takes the socket over.
    Norvander::Event::SyncWatcher _wakeup;
};

class Thread : private Norvander::Event::SyncHandler
{
public:
    /// Seconds that peers get at shutdown to answer the close.
    static constexpr double grace = 3.0;

    Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;
    /// Closes what it still carries (see `close`), then ends the thread.
    virtual ~Thread();

    /**
     * Web server thread, from the endpoint's onConnected: hands the stream over to this thread (it is detached now
     * and taken over once the accepting connection let go of it). The caller owns the socket.
     */
    Socket *add(Norvander::Httpd::WebSocket *socket);

    /// Any thread, at shutdown: every stream carried now or handed in later is closed with 1001.
    void close();

    /// Websockets thread: streams taken over and not yet released by their owners.
    size_t carried() const { return _carried.size(); }
    Norvander::Event::Loop *loop() { return &_loop; }

private:
    friend class Socket;
    class Grace : public Norvander::Event::TimerHandler
    {
    public:
        explicit Grace(Thread *thread) : _thread(thread) {}
        void onExpired() override;

    private:
        Thread *_thread;
    };

    /// Any thread: queues the socket for the next pass.
    void enter(Socket *socket);
    void onSynchronize() override;
    /// Websockets thread: closes every carried stream with 1001.
    void closeAll();
    /// Websockets thread, when stopping: the loop ends once no stream is left, at the latest after the grace.
    void finish();
    /// Websockets thread: the owner destroyed a carried socket.
    void forget(Socket *socket);

    Norvander::Event::ThreadLoop _loop;
    std::mutex _lock;
    std::vector<Socket *> _new;
    Norvander::Event::SyncWatcher _wakeup;
    /// Websockets thread only.
    std::set<Socket *> _carried;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _closing{false};
    /// Websockets thread: the grace ran out.
    bool _expired = false;
    Grace _grace{this};
    Norvander::Event::TimerWatcher _timer{nullptr, grace, 0.0, &_grace};
    std::thread _thread;
};

} // namespace Web
