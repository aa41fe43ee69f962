/*
 * Runs an event loop on its own thread and feeds it tasks from a locked queue. add() queues a task
 * and signals the loop, whose handler executes tasks in order; questions answer later through
 * their worker's box. Shutdown takes the same way, as a StopTask that breaks the loop, after which
 * the destructor joins the thread and uses the loop itself to wind up pending downloads.
 */
#include "pliantdoc/thread.h"

#include "browse/context.h"
#include "browse/proxy.h"
#include "config/download.h"
#include "config/log.h"
#include "dns/resolver.h"
#include "foundation/toolbox/threadproperties.h"
#include "log/downloads.h"
#include "pliantdoc/cache.h"
#include "pliantdoc/context.h"
#include "pliantdoc/task.h"

#include <ev.h>

namespace Pliantdoc
{

Thread::Thread(Norvander::Event::Loop *mainLoop, Log::Files &files, const Config::Download &download,
               const Config::Log &downloadLog, Parent *parent, double tick)
    : _log(std::make_unique<Log::Downloads>(files, downloadLog)),
      _resolver(std::make_unique<Norvander::Dns::Resolver>(&_loop, true)),
      _cache(download.cache().empty()
                 ? nullptr
                 : std::make_unique<Cache>(mainLoop, &_loop, download.cache(), download.ttl(), parent)),
      _client(std::make_unique<Norvander::Browse::Context>(&_loop, DNS::Ip("0.0.0.0"), *_resolver, _cache.get())),
      _context(std::make_unique<Context>(_client.get(), &_loop, _log.get(), tick)), _wakeup(nullptr, this)
{
    // The client is configured before the thread starts, so these writes need no lock.
    _client->blacklist = download.blacklist();
    _client->whitelist = download.whitelist();
    Norvander::Responsive::restrict(*_client);
    if (!download.proxy().empty()) _client->proxy(download.proxy().c_str());
    const std::string &agent = download.userAgent();
    _client->headers().append("User-Agent", 10, agent.data(), agent.size());
    _wakeup.start(_loop.loop());
    _thread = std::thread(&Thread::run, this);
    Norvander::Toolbox::ThreadProperties(_thread).setName("responsive");
}

Thread::~Thread()
{
    add(new StopTask(this));
    _thread.join();
    // the document thread is gone: its loop is ours now, for the downloads that the stop cut short
    _context->cancel();
    Norvander::Responsive::drain(&_loop, *_client);
    _tasks.clear();
    _wakeup.stop();
    // Users go before what they use: the context points to the client and the log, and the client
    // was given the cache and the resolver.
    _context.reset();
    _client.reset();
    _cache.reset();
    _resolver.reset();
    _log.reset();
}

void Thread::add(Task *task)
{
    std::lock_guard lock(_mutex);
    _tasks.emplace_back(task);
    _wakeup.synchronize();
}

void Thread::stop()
{
    {
        // add() signals the watcher under the same mutex, so the two cannot overlap.
        std::lock_guard lock(_mutex);
        _wakeup.stop();
    }
    ev_break(_loop.loop(), EVBREAK_ONE);
}

void Thread::run()
{
    // Returns on the ev_break in stop().
    ev_run(_loop.loop(), 0);
}

void Thread::onSynchronize()
{
    while (true)
    {
        std::unique_ptr<Task> task;
        {
            // Held only while one task is taken: a StopTask leads to stop(), which locks this
            // mutex again and would deadlock.
            std::lock_guard lock(_mutex);
            if (_tasks.empty()) return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        if (auto *stop = dynamic_cast<StopTask *>(task.get()))
            stop->execute(*_context);
        else
            // the task's answer owns it from here
            task.release()->execute(*_context);
    }
}

void StopTask::execute(Context &context)
{
    (void)context;
    _thread->stop();
}

} // namespace Pliantdoc
