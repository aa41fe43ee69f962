#pragma once
/*
 * The SMTP layer: the pool of SMTP worker threads on which all SMTP traffic
 * runs, incoming and outgoing.
 *
 * The pool (this file) owns a fixed set of workers (context.h), each a thread
 * named "smtp" with its own loop, its own services and its own listening
 * sockets (sockets.h) on every SMTP address and port; the kernel spreads
 * incoming connections over the workers through port reuse. Jobs
 * (`Threads::Worker`) go to a worker picked in turn by `get`; finished work
 * comes back to the main loop through the pool's `Threads::Master` (master.h).
 * Every worker keeps the settings snapshot it was last given (data.h).
 *
 * The pool is made, driven and destroyed on the main thread; `get`, `stop`,
 * `pause` and `resume` may be called from any thread (the connection counter's
 * handler pauses the pool from the thread that counted). Users must call `stop`
 * before destroying the pool at shutdown; destroying it waits for every session
 * and job still running on a worker.
 */
#include "config/filehandler.h"
#include "pliantdoc/parent.h"
#include "smtp/master.h"
#include "smtp/context.h"
#include "smtp/server.h"
#include "threads/pool.h"
#include "threads/worker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Event
{
class MainLoop;
}

namespace Config
{
class File;
}

namespace Database
{
class Snapshot;
}

namespace Log
{
class Files;
}

namespace Storage
{
class Connection;
}

namespace Pliantdoc
{
class Thread;
}

namespace Plugin
{
class List;
}

namespace Smtp
{

class Pool : public Threads::Master,
             public Config::FileHandler,
             public Threads::Worker,
             public Threads::Pool,
             private Pliantdoc::Parent
{
public:
    /**
     * Starts "smtp-threads" workers (at least one), each listening on every
     * "smtp-ip" address with every "smtp-port" and "smtp-secure-port" port.
     * With `files` the pool first makes the one document-rendering thread (its
     * download cache reports a lasting failure to `parent`, or only to the log
     * without one), which every worker renders through and which goes last;
     * without `files` the workers render no responsive documents. Every worker
     * gets a message-store client over `storage` (null: clients without a store);
     * the store connection must outlive the pool. The sessions publish what
     * they receive through the publishers of `broker` (null: none, until
     * `server().publishers` is given some). Throws when
     * a worker cannot be made (a port that cannot be listened on, a bad
     * "smtp-auth" address, a "spamassassin-host" that cannot be reached);
     * workers already started are stopped again. With `spies` the sessions
     * report their traffic to the console's spies.
     */
    Pool(Norvander::Event::MainLoop *loop, Smtp::Connections *connections, Log::Files *files,
         Storage::Connection *storage, RabbitMQ::Connection *broker, const Config::File &config,
         const std::shared_ptr<Database::Snapshot> &snapshot, const Status::MtaData &mtas,
         Pliantdoc::Parent *parent = nullptr, Web::Pool *spies = nullptr);
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    /// Stops every worker, then waits for each in turn.
    ~Pool() override;

    /// Any thread: the workers in turn, 0, 1, ..., n - 1, 0, ...
    Smtp::Context *get() override;

    /// The main loop: every worker takes the snapshot when it next wakes.
    void assign(const std::shared_ptr<Database::Snapshot> &snapshot);
    /**
     * Main thread, after the main loop's last turn: ends every worker and waits
     * for it, then delivers here what the workers still reported and runs what
     * those reports hand back (a pipe's close, then its last report, which frees
     * it), until nothing is left. A loop ended at once (a broker error) leaves
     * such reports behind.
     */
    void join();
    /// Any thread: the same on every worker, in order (Context::stop, pause, resume).
    void stop();
    void pause();
    void resume();

    /// A watched certificate or key file changed: every worker loads them again (`process`).
    void onModified(const std::string &path) override;
    /// On each worker after onModified; the pool is not freed.
    void process(Threads::Context *context) override;

    size_t size() const { return _contexts.size(); }
    /// The worker at `index`, in creation order.
    Smtp::Context *context(size_t index) const { return _contexts.at(index).get(); }
    Log::Files *files() const { return _files; }
    /// Null without log files.
    Pliantdoc::Thread *documents() const { return _documents.get(); }

    /// The loaded plugins, read-only on every worker.
    const Plugin::List &plugins() const { return *_plugins; }

    /// What the incoming sessions of every worker share.
    Smtp::Server &server() const { return *_server; }

private:
    void onError(Pliantdoc::Cache *cache, const char *message) override;

    std::unique_ptr<Smtp::Server> _server;
    Log::Files *_files;
    Pliantdoc::Parent *_parent;
    // made before the contexts and freed after them (the destructor frees the contexts itself)
    std::unique_ptr<Pliantdoc::Thread> _documents;
    // loaded before the contexts, unloaded after them
    std::unique_ptr<Plugin::List> _plugins;
    std::vector<std::unique_ptr<Smtp::Context>> _contexts;
    std::atomic<uint64_t> _counter{0};
};

} // namespace Smtp
