#pragma once
/*
 * The asynchronous application log.
 *
 * A `Log` owns a thread named "log" with a private event loop. Any thread hands
 * it a message (a priority and a text, usually through a `Proxy`) at the cost of
 * one short mutex section and a wake-up; the log's thread writes the messages in
 * arrival order to its destinations (`Listener`s, see listener.h and the
 * destinations in stream.h, syslog.h and file.h). Producers never wait for I/O
 * and the queue has no bound.
 *
 * Owns: its thread, loop, queue and forwards. Does not own its listeners: they
 * register themselves when built and deregister when destroyed, and must be
 * destroyed before the log. Changing the set of listeners, `flush`, `forwardto`
 * and `execute` run on the log's thread while the caller waits; called on the
 * log's thread they run at once. A caller that waits must not hold anything the
 * log's thread needs.
 *
 * A process that forks keeps a working log in the child: the log's thread is
 * parked while the process forks, so every message queued before the fork is
 * written once (by the parent), and the child starts a new thread on the same
 * loop and destinations. fork() therefore waits until every log's thread has
 * written what is queued; a thread must not fork while holding something a
 * destination needs. The child's new thread allocates as it starts, so the
 * child needs an allocator that is fork-safe while other threads allocate:
 * glibc's is, the AddressSanitizer runtime of GCC 12 is not (a thread that was
 * allocating at the fork leaves its lock held in the child, and the new thread
 * hangs). Messages still queued when the log is destroyed, after
 * its final drain, are discarded; waiters of dropped work are woken.
 *
 * The asynchronous application log (`Log`, `Proxy`, `Listener`, `Forward`) with its own thread "log" and loop, and
 * its destinations (`Stream`, `Syslog`, `File` following rotation through a `FileWatcher`), built from a
 * destination list (`Options`, `Listeners`); survives a fork.
 *
 * It links: foundation_event, foundation_toolbox.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/logging/instructions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Norvander::Logging
{

enum priority : int32_t
{
    info = 0,
    warning = 1,
    critical = 2,
};

/// One queued message; the text is moved in, never copied.
struct Message
{
    priority level;
    std::string text;
};

class Writer
{
public:
    virtual void write(const priority &level, const std::string &text) = 0;

protected:
    ~Writer() = default;
};

/// Looks at a message before it is written and calls the writer zero or more times, changed or not.
class Preprocessor
{
public:
    virtual void preprocess(Writer *writer, const priority &level, const std::string &text) = 0;

protected:
    ~Preprocessor() = default;
};

/**
 * A message under construction: `Proxy(log, warning) << "a" << 1 << std::endl`.
 * A manipulator ends the message (it is not applied, so no newline goes into the
 * text); destruction sends what was inserted since, or an empty message when
 * nothing was ever sent. One object per message, on one thread.
 */
class Proxy
{
public:
    class Handler
    {
    public:
        /// Any thread.
        virtual void onMessage(const priority &level, std::string &&text) = 0;

    protected:
        ~Handler() = default;
    };

    Proxy(Handler &handler, priority level) : _handler(&handler), _stream(acquire()), _level(level) {}
    Proxy(const Proxy &) = delete;
    Proxy &operator=(const Proxy &) = delete;
    virtual ~Proxy()
    {
        if (!_sent) send();
        release(_stream);
    }

    template <typename T> Proxy &operator<<(const T &value)
    {
        *_stream << value;
        _sent = false;
        return *this;
    }

    Proxy &operator<<(std::ostream &(*)(std::ostream &))
    {
        send();
        return *this;
    }

private:
    void send()
    {
        _handler->onMessage(_level, std::move(*_stream).str());
        _stream->str(std::string());
        _stream->clear();
        _sent = true;
    }

    /**
     * Building a string stream costs several times what formatting a line does,
     * so each thread keeps one idle stream for its next proxy, put back to the
     * formatting state of a new one (manipulators such as std::hex change it;
     * nothing can change its locale). A proxy made while another is alive on
     * the thread gets its own.
     */
    static std::stringstream *acquire();
    static void release(std::stringstream *stream);

    Handler *_handler;
    std::stringstream *_stream;
    priority _level;
    bool _sent = false;
};

class Listener;
class Forward;

/**
 * The lock of the message queue: a mutex that spins briefly before it sleeps.
 * Producers hold it only for an append, so under contention a short spin ends
 * sooner than a sleep and wake-up in the kernel, which would cost tens of
 * microseconds at the tail.
 */
class QueueMutex
{
public:
    QueueMutex();
    QueueMutex(const QueueMutex &) = delete;
    QueueMutex &operator=(const QueueMutex &) = delete;
    ~QueueMutex();

    void lock();
    void unlock();

private:
    pthread_mutex_t _mutex;
};

class Log : public Event::SyncHandler, public Proxy::Handler, public Writer, public Preprocessor
{
public:
    /// Starts the log's thread. A null preprocessor writes every message unchanged.
    explicit Log(priority level = info, Preprocessor *preprocessor = nullptr);
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    /// Writes what is queued, stops the thread; listeners must be gone or unused by now.
    virtual ~Log();

    /// Any thread; never filters by level and never waits for I/O.
    void onMessage(const priority &level, std::string &&text) override;

    /// Waits until every message queued before the call has been written, then adds or removes.
    void add(Listener *listener);
    /// Removes every registration of the listener.
    void remove(Listener *listener);
    /// Returns when every message queued before the call has reached every listener.
    void flush();
    /// Passes messages of at least the target's level on to target, prefix first; prefix is not copied.
    void forwardto(Log &target, const char *prefix);
    /// Runs work on the log's thread; with wait, returns once it has run (or was dropped at destruction).
    void execute(const std::function<void()> &work, bool wait = true);

    priority level() const { return _level; }
    Event::Loop *loop() { return &_loop; }

    /// The log's thread: drains the queue. Not for other threads.
    void process();
    void write(const priority &level, const std::string &text) override;
    void preprocess(Writer *writer, const priority &level, const std::string &text) override;

private:
    friend class Fork;

    void onSynchronize() override;
    void run();
    void startThread();
    /// In a child after fork: starts the thread on first use.
    void adopt();

    void parkForFork();
    void lockForFork();
    void parentAfterFork();
    void childAfterFork();

    std::thread _thread;
    std::atomic<std::thread::id> _threadId;
    Event::ThreadLoop _loop;
    Event::SyncWatcher _messageWatcher;
    QueueMutex _messageMutex;
    Instructions _instructions;
    priority _level;
    std::list<Listener *> _listeners;
    std::list<std::unique_ptr<Forward>> _forwards;
    Preprocessor *_preprocessor;
    std::vector<Message> _messages;
    /// The drained queue's storage, handed back to producers (log's thread only).
    std::vector<Message> _spare;
    bool _processing = false;
    /// Set once the thread was joined: work then runs on the caller, who is the only one left.
    bool _stopped = false;

    /// The log's thread waiting while the process forks (see log.cpp).
    struct Park;
    std::shared_ptr<Park> _park;
    bool _forkOnLogThread = false;
    /// In a child after fork, until its first use starts a thread.
    std::atomic<bool> _orphaned{false};
    std::mutex _adoptMutex;
};

} // namespace Norvander::Logging
