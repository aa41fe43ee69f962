#include "foundation/logging/log.h"

#include "foundation/logging/forward.h"
#include "foundation/logging/listener.h"
#include "foundation/toolbox/escapecontrols.h"
#include "foundation/toolbox/threadproperties.h"

#include <condition_variable>
#include <ev.h>
#include <new>
#include <pthread.h>
#include <set>
#include <system_error>
#include <utility>

namespace Norvander::Logging
{

/*
 * Forking. The child of a fork has only the forking thread, so a log's thread
 * does not exist there, and a mutex that another thread held at the fork stays
 * locked. Around every fork each log therefore parks its thread: the thread
 * first writes what is queued, then waits inside an instruction until the fork
 * is done, and the forking thread takes both queue mutexes. The parent releases
 * everything again. The child forgets what its parent's threads queued (the
 * parent writes those messages; the waiters of those instructions are not in the
 * child) and starts a new thread on the same loop and destinations the first
 * time it logs, so a child that only execs never starts one.
 */
struct Log::Park
{
    std::mutex mutex;
    std::condition_variable condition;
    bool parked = false;
    bool released = false;
};

class Fork
{
public:
    static void enroll(Log *log)
    {
        static std::once_flag registered;
        std::call_once(registered, [] { pthread_atfork(&Fork::prepare, &Fork::parent, &Fork::child); });
        std::lock_guard lock(mutex());
        logs().insert(log);
    }

    static void leave(Log *log)
    {
        std::lock_guard lock(mutex());
        logs().erase(log);
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex registry;
        return registry;
    }

    static std::set<Log *> &logs()
    {
        static auto *living = new std::set<Log *>(); // outlives every static log
        return *living;
    }

    // The registry stays locked from prepare to parent or child. Every log is
    // parked before any queue is locked: a log's thread that forwards into
    // another log needs that log's queue to finish its drain.
    static void prepare()
    {
        mutex().lock();
        for (Log *log : logs())
            log->parkForFork();
        for (Log *log : logs())
            log->lockForFork();
    }

    static void parent()
    {
        for (Log *log : logs())
            log->parentAfterFork();
        mutex().unlock();
    }

    static void child()
    {
        for (Log *log : logs())
            log->childAfterFork();
        mutex().unlock();
    }
};

namespace
{

thread_local std::stringstream *idle = nullptr;
// Set when the thread's objects are destroyed. A proxy made after that (by an
// atexit handler, a static destructor or another thread-local object's
// destructor) neither takes nor keeps a pooled stream.
thread_local bool closed = false;

struct StreamPool
{
    ~StreamPool()
    {
        delete std::exchange(idle, nullptr);
        closed = true;
    }
};

thread_local StreamPool pool;

} // namespace

std::stringstream *Proxy::acquire()
{
    std::stringstream *stream = closed ? nullptr : std::exchange(idle, nullptr);
    return stream ? stream : new std::stringstream();
}

void Proxy::release(std::stringstream *stream)
{
    if (closed || idle != nullptr)
    {
        delete stream;
        return;
    }
    (void)&pool; // makes the pool, whose destructor frees the stream kept here
    stream->str(std::string());
    stream->clear();
    stream->flags(std::ios_base::dec | std::ios_base::skipws);
    stream->precision(6);
    stream->width(0);
    stream->fill(' ');
    idle = stream;
}

QueueMutex::QueueMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    int failed = pthread_mutex_init(&_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (failed != 0) throw std::system_error(failed, std::generic_category(), "message queue lock");
}

QueueMutex::~QueueMutex()
{
    pthread_mutex_destroy(&_mutex);
}

void QueueMutex::lock()
{
    int failed = pthread_mutex_lock(&_mutex);
    if (failed != 0) throw std::system_error(failed, std::generic_category(), "message queue lock");
}

void QueueMutex::unlock()
{
    pthread_mutex_unlock(&_mutex);
}

Log::Log(priority level, Preprocessor *preprocessor)
    : _messageWatcher(nullptr, this), _instructions(&_loop), _level(level),
      _preprocessor(preprocessor ? preprocessor : this)
{
    _messageWatcher.start(_loop.loop());
    startThread();
    Fork::enroll(this);
}

Log::~Log()
{
    Fork::leave(this);
    // A child that never logged has no thread and nothing queued.
    if (!_orphaned.load())
        execute(
            [this]
            {
                process();
                ev_break(_loop.loop(), EVBREAK_ONE);
            },
            true);
    if (_thread.joinable()) _thread.join();
    _stopped = true;
    {
        std::lock_guard lock(_messageMutex);
        _messages.clear();
    }
    // Forwards deregister through execute, which now runs on this thread.
    _forwards.clear();
    _listeners.clear();
    _instructions.close();
    _messageWatcher.stop();
}

void Log::startThread()
{
    _thread = std::thread([this] { run(); });
    _threadId = _thread.get_id();
    Toolbox::ThreadProperties(_thread).setName("log");
}

void Log::run()
{
    ev_run(_loop.loop(), 0);
}

void Log::adopt()
{
    std::lock_guard lock(_adoptMutex);
    if (!_orphaned.load(std::memory_order_acquire)) return;
    // The descriptors of the loop's back-end and wake-up are shared with the parent; libev makes new ones.
    ev_loop_fork(_loop.loop());
    startThread();
    _orphaned.store(false, std::memory_order_release);
    _messageWatcher.synchronize();
    _instructions.wake();
}

void Log::onMessage(const priority &level, std::string &&text)
{
    if (_orphaned.load(std::memory_order_acquire)) adopt();
    {
        std::lock_guard lock(_messageMutex);
        _messages.push_back(Message{level, std::move(text)});
    }
    _messageWatcher.synchronize();
}

void Log::onSynchronize()
{
    process();
}

void Log::process()
{
    std::vector<Message> batch;
    const bool outer = !_processing;
    // The drained vector goes back as the next queue: a producer that has to
    // grow the queue moves every queued message while the others wait on the
    // lock, which is what the tail of the producers' latency was made of.
    if (outer) batch.swap(_spare);
    {
        std::lock_guard lock(_messageMutex);
        batch.swap(_messages);
    }
    _processing = true;
    struct Restore
    {
        bool &processing;
        bool outer;
        ~Restore()
        {
            if (outer) processing = false;
        }
    } restore{_processing, outer};
    for (Message &message : batch)
    {
        // A preprocessor that throws loses this line, not the thread every other thread logs through.
        try
        {
            // texts from peers and records are in many messages: none may end the line or start a forged one;
            // the line break that ends a library's text is no part of it
            std::string &text = message.text;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            Toolbox::escapeControls(text);
            _preprocessor->preprocess(this, message.level, text);
        }
        catch (...)
        {
        }
    }
    batch.clear();
    if (outer && batch.capacity() <= (size_t(1) << 20)) _spare.swap(batch);
}

void Log::write(const priority &level, const std::string &text)
{
    for (auto it = _listeners.begin(); it != _listeners.end();)
    {
        Listener *listener = *it++;
        // One destination that throws does not keep the line from the others.
        try
        {
            listener->report(level, text);
        }
        catch (...)
        {
        }
    }
}

void Log::preprocess(Writer *writer, const priority &level, const std::string &text)
{
    writer->write(level, text);
}

void Log::execute(const std::function<void()> &work, bool wait)
{
    if (_orphaned.load(std::memory_order_acquire)) adopt();
    if (_stopped || std::this_thread::get_id() == _threadId.load())
    {
        work();
        return;
    }
    auto instruction = std::make_shared<Instruction>(work);
    _instructions.add(instruction);
    if (wait) instruction->wait();
}

void Log::add(Listener *listener)
{
    execute(
        [&]
        {
            process();
            _listeners.push_back(listener);
        });
}

void Log::remove(Listener *listener)
{
    execute(
        [&]
        {
            process();
            _listeners.remove(listener);
        });
}

void Log::flush()
{
    execute([this] { process(); });
}

void Log::forwardto(Log &target, const char *prefix)
{
    execute(
        [&]
        {
            process();
            _forwards.push_back(std::make_unique<Forward>(*this, target, prefix));
        });
}

void Log::parkForFork()
{
    _adoptMutex.lock();
    _forkOnLogThread = false;
    if (!_orphaned.load() && std::this_thread::get_id() == _threadId.load())
        _forkOnLogThread = true;
    else if (!_orphaned.load())
    {
        _park = std::make_shared<Park>();
        auto park = _park;
        _instructions.add(std::make_shared<Instruction>(
            [this, park]
            {
                process();
                std::unique_lock lock(park->mutex);
                park->parked = true;
                park->condition.notify_all();
                park->condition.wait(lock, [&] { return park->released; });
            }));
        std::unique_lock lock(park->mutex);
        park->condition.wait(lock, [&] { return park->parked; });
    }
}

void Log::lockForFork()
{
    _messageMutex.lock();
    _instructions.mutex().lock();
}

void Log::parentAfterFork()
{
    _instructions.mutex().unlock();
    _messageMutex.unlock();
    _adoptMutex.unlock();
    if (!_park) return;
    {
        std::lock_guard lock(_park->mutex);
        _park->released = true;
        _park->condition.notify_all();
    }
    _park.reset();
}

void Log::childAfterFork()
{
    _instructions.mutex().unlock();
    _messageMutex.unlock();
    _adoptMutex.unlock();
    // Whatever is queued came from the parent's other threads, and the parent writes it.
    _messages.clear();
    // The loop's thread is parked, gone or this one, so the loop is ours to change: the
    // file destinations get watches of their own, which the parent's teardown cannot remove.
    _loop.reopenINotify();
    if (_forkOnLogThread)
    {
        // The forking thread is this log's thread here too and goes on running the loop.
        ev_loop_fork(_loop.loop());
        return;
    }
    if (_orphaned.load()) return;
    // The parked thread's condition variable counts a waiter that does not exist
    // here, and destroying it would wait for that waiter: keep it forever.
    static auto *parked = new std::vector<std::shared_ptr<Park>>();
    if (_park) parked->push_back(std::move(_park));
    _instructions.abandon();
    // The old object names a thread of the parent; it is neither joined nor detached.
    new (&_thread) std::thread();
    _threadId = std::thread::id();
    _orphaned.store(true, std::memory_order_release);
}

} // namespace Norvander::Logging
