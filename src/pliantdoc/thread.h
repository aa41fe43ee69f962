#pragma once
/*
 * The document thread ("responsive"): one per process, shared by every SMTP
 * worker. It owns the HTTP client of documents with its resolver, the response
 * cache in the key-value store, the download log and the Context that merges
 * downloads and keeps image sizes. Workers hand it tasks (add(), any thread);
 * everything else here runs on the document thread. The thread is made and
 * destroyed by one owner thread; the destructor returns after the document
 * thread has ended, freeing unrun what is still queued. Workers must be
 * destroyed before the thread.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Config
{
class Download;
class Log;
} // namespace Config

namespace Log
{
class Downloads;
class Files;
} // namespace Log

namespace Norvander::Browse
{
class Context;
}

namespace Norvander::Dns
{
class Resolver;
}

namespace Pliantdoc
{

class Cache;
class Context;
class Parent;
class Task;

class Thread : private Norvander::Event::SyncHandler
{
public:
    /// Throws when the download log cannot be opened or the cache address is not one the store knows.
    Thread(Norvander::Event::Loop *mainLoop, Log::Files &files, const Config::Download &download,
           const Config::Log &downloadLog, Parent *parent, double tick = 600);
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;
    virtual ~Thread();

    /// Any thread; takes the task. After the stop it is never run, and freed with the thread.
    void add(Task *task);
    /// Document thread only.
    void stop();

    /// For tests and benchmarks: the document thread's parts (touch them on that thread only).
    Context &context() { return *_context; }
    Norvander::Browse::Context &client() { return *_client; }

private:
    void run();
    void onSynchronize() override;

    Norvander::Event::ThreadLoop _loop;
    std::unique_ptr<Log::Downloads> _log;
    std::unique_ptr<Norvander::Dns::Resolver> _resolver;
    std::unique_ptr<Cache> _cache;
    std::unique_ptr<Norvander::Browse::Context> _client;
    std::unique_ptr<Context> _context;
    Norvander::Event::SyncWatcher _wakeup;
    std::mutex _mutex;
    std::deque<std::unique_ptr<Task>> _tasks;
    std::thread _thread;
};

} // namespace Pliantdoc
