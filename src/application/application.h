#pragma once
/*
 * The object of the long-running server process.
 *
 * It makes every long-lived component of the server in a fixed order (each one
 * needs some of those before it) and wires them to each other: it is the
 * handler that the message store, the cluster connection, the broker
 * connection, the settings loader, the SMTP connection counter, the download
 * cache, the sending MTAs and the local address monitor report to. It decides
 * when the outbox is consumed (only while no pause reason is set), installs
 * every new settings snapshot into the components that hold settings, and
 * runs and ends the main loop. Teardown is the reverse of the construction.
 *
 * Everything here runs on the main loop, except `onOutOfConnections`, which
 * the thread that counted the connection calls.
 *
 * The server process: `Application`, the object of the server, which builds on the main loop, in this order, the
 * `Config::DirectoryPool` and watched files, the `SignalHandler`, the `Log::Files` registry, the
 * `Storage::Connection`, the `Database::Loader` (its first snapshot loaded), the broker hub (log writers,
 * publishers, consumers, all paused), `Smtp::Connections`, the `Status::Root`, the console's `Web::Pool` and
 * `Web::Server`, the `Smtp::Pool`, the `Cluster::Connection`, the address monitor, the `Notifications::Context` and
 * the watches of the SMTP certificate and key (a small forwarder stands for the worker pool and the cluster towards
 * the hub and the root, which are built before them), and takes it down in reverse (the workers stopped and joined
 * before the delivery state); it is the handler of every one of them; it holds the pause reasons (`Paused`: 2 a
 * stored pause of everything, 4 sending MTAs loading) and consumes the outbox only while none is set, installs each
 * snapshot (root, workers, console, notifications, consumers' and publishers' rewrites, between "[Database]
 * Snapshot installing" and "... installed"), `stop`s in order (consumers, loader, console thread, release of held
 * messages, workers), ends the loop when the broker and then the cluster connection have closed, or at once on a
 * broker error (store, cluster and download-cache errors stop it; each sets the failure flag that `run` returns);
 * `run` adds the spool directory intake, `runloop` runs the loop on the thread "main" and then starts the
 * `Aborter`, a detached "aborter" thread that logs a critical line and aborts when the teardown outlasts its bound
 * (300 s); `Lock` (the process-id file, never followed through a link, opened only as a regular file with no second
 * name, emptied, written and given to the run-as user through its descriptor, refused while a process other than
 * this one has the recorded id), `User` and `change` (groups, group id, user id, for every thread), the daemon fork
 * (`Daemon::Fork`, `Daemon::Parent`, `Daemon::Pipe`: a 4-byte start-up report; the starting process gives up on a
 * child that ends without one or sends none within the bound), `SignalHandler` on the main loop (the first SIGINT
 * or SIGTERM calls the stop it was given, the fifth kills, SIGHUP and SIGPIPE ignored; its watchers never hold the
 * loop), and the address monitors on the main loop: `Net::NetlinkIpMonitor` (a non-blocking route socket drained
 * per wake-up, every burst or overrun one fresh `LocalIps`, a failed read tried again a second later and never
 * reported as an empty set), `Net::PollingIpMonitor` (a re-read on a timer, reported only when it read and differs)
 * and `Net::IpMonitorWrapper` with the fall-back `choose`.
 *
 * It links: status, smtp, rabbitmq, cluster, storage, database, spool, web_console, log, dkim, local, capacity,
 * responses, rewrites, config, global, foundation_event, foundation_logging, foundation_toolbox.
 */
#include "application/aborter.h"
#include "application/ipmonitor.h"
#include "application/paused.h"
#include "application/signalhandler.h"
#include "cluster/connection.h"
#include "config/directorypool.h"
#include "config/watchedfile.h"
#include "database/handler.h"
#include "log/files.h"
#include "pliantdoc/parent.h"
#include "rabbitmq/connection.h"
#include "smtp/pool.h"
#include "status/cluster/link.h"
#include "status/mtas/mtas.h"
#include "storage/parent.h"
#include "threads/connections.h"
#include "threads/pool.h"
#include "web/console/server.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

class User;

namespace Config
{
class File;
}

namespace Database
{
class Loader;
}

namespace Notifications
{
class Context;
}

namespace Status
{
class Root;
}

namespace Storage
{
class Connection;
}

class Application : public Storage::Parent,
                    public Cluster::Handler,
                    public RabbitMQ::ExtendedHandler,
                    public Database::Handler,
                    public Smtp::Handler,
                    public Pliantdoc::Parent,
                    public Status::Mtas::Handler,
                    public Net::IpMonitor::Handler
{
public:
    /**
     * Builds the whole server on the main loop. `user` (null: none) only owns the
     * files that the message store makes. What a component's constructor throws
     * propagates, after the members already built are destroyed in reverse.
     */
    Application(const Config::File &file, const User *user);
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;
    virtual ~Application();

    /**
     * Runs the server until the main loop ends, with the spool directory intake
     * when one is configured; true when a component reported a fatal error.
     * `aborter` bounds the teardown after the loop, in seconds.
     */
    bool run(bool threaded, unsigned aborter = 300);
    /// The main loop (on a thread named "main" when threaded), then the teardown watchdog; the failure flag.
    bool runloop(bool threaded, unsigned aborter = 300);

    /// An orderly shutdown: the main loop ends once the broker and cluster connections have closed.
    void stop();
    void pause(Paused::Reason reason);
    void resume(Paused::Reason reason);

    // Storage::Parent
    void onError(Storage::Connection *connection, const char *message) override;
    // Cluster::Handler
    void onReload(Cluster::Connection *link, Database::UpdateFlag flags) override;
    void onError(Cluster::Connection *link, const char *message) override;
    void onClosed(Cluster::Connection *link) override;
    // RabbitMQ::ExtendedHandler
    void onReceived(RabbitMQ::Connection *hub, const std::shared_ptr<Email::Message> &message) override;
    void onError(RabbitMQ::Connection *hub, const char *message) override;
    void onClosed(RabbitMQ::Connection *hub) override;
    // Database::Handler
    void onLoaded(const std::shared_ptr<Database::Snapshot> &snapshot) override;
    // Smtp::Handler
    void onOutOfConnections(Smtp::Connections *counter, bool incoming, bool outgoing) override;
    void onConnectionsAvailable(Smtp::Connections *counter, bool incoming, bool outgoing) override;
    // Pliantdoc::Parent
    void onError(Pliantdoc::Cache *cache, const char *message) override;
    // Status::Mtas::Handler
    void onChanged(const Status::Mtas *mtas) override;
    // Net::IpMonitor::Handler
    void onIpsChanged(const LocalIps &ips) override;

    // What the console's work functions read, on the main loop.
    Log::Files &files() { return _logfiles; }
    Norvander::Event::MainLoop *loop() const { return _loop; }
    const Config::File &config() const { return _file; }
    /// The main loop's time at construction: the server's start time.
    double started() const { return _started; }
    Storage::Connection *storage() const { return _storage.get(); }
    Database::Loader *loader() const { return _loader.get(); }
    RabbitMQ::Connection *rabbit() const { return _rabbit.get(); }
    Smtp::Connections *connections() const { return _connections.get(); }
    Status::Root *root() const { return _root.get(); }
    Web::Pool *webpool() const { return _webpool.get(); }
    Web::Server *webserver() const { return _webserver.get(); }
    Smtp::Pool *workers() const { return _workers.get(); }
    Cluster::Connection *cluster() const { return _cluster.get(); }
    Notifications::Context *notifications() const { return _notifications.get(); }
    /// The pause reasons now set; empty while delivery runs.
    uint8_t paused() const { return _paused; }
    bool failed() const { return _failed; }

private:
    /**
     * What the broker connection and the delivery state are given before the
     * worker pool and the cluster connection exist: it passes their calls on
     * once those are built. Neither calls before the constructor has finished.
     */
    class Ahead : public Threads::Pool, public Cluster::Link
    {
    public:
        Threads::Context *get() override;
        bool publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message) override;
        bool publish(const Database::UpdateFlag &flags) override;

        /// Atomic: the counter's handler reaches the workers from the threads that count connections.
        std::atomic<Smtp::Pool *> workers = nullptr;
        Cluster::Link *cluster = nullptr;
    };

    /// A component failed for good: the critical line, and `run` will say so.
    void fail(const char *prefix, const char *message);
    /// Ends the main loop at once, one level.
    void end();

    // In the order of construction; destroyed in reverse.
    std::unique_ptr<Aborter> _aborter;
    Norvander::Event::MainLoop *_loop;
    const Config::File &_file;
    Config::DirectoryPool _directories;
    std::list<std::unique_ptr<Config::WatchedFile>> _files;
    double _started;
    Ahead _ahead;
    SignalHandler _signals;
    Log::Files _logfiles;
    std::unique_ptr<Storage::Connection> _storage;
    std::unique_ptr<Database::Loader> _loader;
    std::unique_ptr<RabbitMQ::Connection> _rabbit;
    std::unique_ptr<Smtp::Connections> _connections;
    std::unique_ptr<Status::Root> _root;
    std::unique_ptr<Web::Pool> _webpool;
    std::unique_ptr<Web::Server> _webserver;
    std::unique_ptr<Smtp::Pool> _workers;
    std::unique_ptr<Cluster::Connection> _cluster;
    Net::IpMonitorWrapper _monitor;
    std::unique_ptr<Notifications::Context> _notifications;
    uint8_t _paused = Paused::loading;
    bool _failed = false;
};
