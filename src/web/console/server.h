#pragma once
/*
 * The management web server: the console's listener ("www-ip" times "www-port"), on a loop and a "webserver" thread
 * of its own. This build carries no console: every request is answered 503 with a short text, and written to the
 * www log, so that an operator who opens the console's address learns why nothing is there.
 *
 * Owns its loop, its thread, the HTTP server and the www log writer. Built and destroyed on the main loop; the
 * snapshot may be stored and loaded from any thread. stop() must come before the application's loop-bound parts
 * go, and the destructor calls it too.
 */
#include "database/atomicsharedpointer.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "httpd/handler.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace Config
{
class DirectoryPool;
class Web;
} // namespace Config
namespace Database
{
class Snapshot;
}
namespace Log
{
class Files;
class Www;
} // namespace Log
namespace Norvander::Event
{
class MainLoop;
}
namespace Norvander::Httpd
{
class Server;
}

namespace Web
{

class Pool;

/// What the console needs of the application.
class Owner
{
public:
    /// The process's open text logs, from which the www log takes its text file; it outlives the server.
    virtual Log::Files &files() = 0;

protected:
    ~Owner() = default;
};

class Server : private Norvander::Httpd::Handler, private Norvander::Event::SyncHandler
{
public:
    /// The body of every answer.
    static constexpr const char *unavailable = "the management console is not part of this build";

    /**
     * Opens the www log and listens on every configured plain address and port, then starts the thread. Throws
     * std::runtime_error when the log cannot be opened or an address cannot be bound; nothing runs then.
     * The main loop, the pool and the directory pool are for the console (work on the main loop, WebSocket
     * streams, the watched certificate); this build listens without TLS and streams nothing, so it takes them
     * unused, and the application is put together as the console will need it.
     */
    Server(Norvander::Event::MainLoop *loop, Owner *application, Pool &pool, const Config::Web &web,
           Config::DirectoryPool *directories);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    ~Server() override;

    /// Main loop: whether the thread runs (stop() has not been called).
    bool running() const { return _thread.joinable(); }
    /// Main loop: wakes the server's loop, which closes the listeners and ends, and joins the thread. Idempotent.
    void stop();

    /// A port it listens on: 80 when that is one of them, else the last configured.
    uint16_t port() const { return _port; }

    /// Any thread: the settings snapshot that requests are served with, replaced on every reload.
    void snapshot(std::shared_ptr<const Database::Snapshot> snapshot) { _snapshot.store(std::move(snapshot)); }
    std::shared_ptr<const Database::Snapshot> snapshot() const { return _snapshot.load(); }

private:
    void run();
    /// The stop wake-up, on the server's thread.
    void onSynchronize() override;
    Norvander::Httpd::Pending *onFetch(Norvander::Httpd::Connection *connection,
                                       const Norvander::Httpd::Header &header) override;
    Norvander::Httpd::Pending *onSubmit(Norvander::Httpd::Connection *connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables) override;
    Norvander::Httpd::Pending *onSubmit(Norvander::Httpd::Connection *connection,
                                        const Norvander::Httpd::Header &header, const char *data, size_t size) override;
    /// WebSocket upgrades too: there is no stream to hand them to.
    void onUpgrade(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header) override;
    /// The answer to every request, after its www log line.
    Norvander::Httpd::Pending *refuse(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header);

    std::unique_ptr<Log::Www> _log;
    Norvander::Event::ThreadLoop _loop;
    Norvander::Event::SyncWatcher _stop;
    std::unique_ptr<Norvander::Httpd::Server> _server;
    AtomicSharedPointer<const Database::Snapshot> _snapshot;
    uint16_t _port = 0;
    std::thread _thread;
};

} // namespace Web
