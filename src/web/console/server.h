#pragma once
/*
 * The management web server: the console's listeners ("www-ip" times "www-port", and "www-secure-port" over TLS
 * when a certificate and key are configured), on a loop and a thread "web" of its own. Every request is attributed
 * (Web::Authenticated), written to the www log, and looked up in the route table of its method and body type
 * (routes.h); a GET without a route is offered to the document directory ("www-dir"). Upgrades are handed to the
 * WebSocket rows. A changed certificate or key file replaces the TLS context once the pair matches again.
 *
 * Built and destroyed on the main thread; every request callback and handler runs on the web thread. stop() is the
 * first step of a shutdown: the main loop takes no more console work, the listeners close, and the thread ends once
 * the open connections have.
 */
#include "config/filehandler.h"
#include "foundation/event/childloop.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "httpd/handler.h"
#include "web/console/context.h"
#include "web/console/routes.h"
#include "web/console/sessions.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Application;

namespace Config
{
class Database;
class DirectoryPool;
class PortRange;
class Web;
class WatchedFile;
} // namespace Config
namespace Log
{
class Www;
}
namespace Norvander::Event
{
class MainLoop;
}
namespace Norvander::Httpd
{
class Directory;
class Server;
} // namespace Norvander::Httpd
namespace Norvander::JSON
{
class Value;
}
namespace Norvander::OpenSSL
{
class SslContext;
}

namespace Web
{

class Authenticated;
class Pool;

class Server : private Norvander::Httpd::Handler, private Norvander::Event::SyncHandler, private Config::FileHandler
{
public:
    /**
     * Opens the listeners and starts the thread. Throws std::runtime_error "Port <port> for the internal webserver
     * could not be opened" (with ": Kestrom must be started by root" for a port below 1024 without root); nothing
     * runs then; so does the database's error when the stored sessions cannot be read. An unusable document
     * directory is a warning: the console then serves no files. `routes` are the tables the requests are dispatched
     * to; `sessions` the database the login sessions are kept in (null: the application's settings database).
     */
    Server(Norvander::Event::MainLoop *loop, Application *application, Pool &pool, const Config::Web &config,
           Config::DirectoryPool *directories, const Routes &routes = Routes(),
           const Config::Database *sessions = nullptr);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    ~Server() override;

    /// Main thread: whether the thread runs (stop() has not been called).
    bool running() const { return _thread.joinable(); }
    /// Main thread: closes the main-loop queue (its waiters are released), the listeners, and joins. Idempotent.
    void stop();

    /// A port it listens on: 80 (443) when that is one of them, else the last opened; 0 without one.
    uint16_t port(bool secure = false) const { return secure ? _securePort : _port; }
    /// Any thread: the connections open now, also those whose request a worker still handles.
    int64_t connections() const;

    Context &context() { return _context; }
    Sessions &sessions() { return _sessions; }
    /// Any thread: the settings snapshot that requests are served with, replaced on every reload.
    void snapshot(std::shared_ptr<const Database::Snapshot> snapshot) { _context.snapshot(std::move(snapshot)); }
    std::shared_ptr<const Database::Snapshot> snapshot() const { return _context.snapshot(); }

private:
    /// The body of the "web" thread.
    void run();

    Norvander::Httpd::Pending *onFetch(Norvander::Httpd::Connection *connection,
                                       const Norvander::Httpd::Header &header) override;
    Norvander::Httpd::Pending *onHead(Norvander::Httpd::Connection *connection,
                                      const Norvander::Httpd::Header &header) override;
    Norvander::Httpd::Pending *onSubmit(Norvander::Httpd::Connection *connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables) override;
    Norvander::Httpd::Pending *onSubmit(Norvander::Httpd::Connection *connection,
                                        const Norvander::Httpd::Header &header, const char *data, size_t size) override;
    void onUpgrade(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header) override;

    void onPost(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                const Norvander::Httpd::Variables &variables, const Authenticated &authenticated);
    void onDelete(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                  const Norvander::Httpd::Variables &variables, const Authenticated &authenticated);
    void onPost(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                const Authenticated &authenticated, const char *data, size_t size);
    void onDelete(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                  const Authenticated &authenticated, const char *data, size_t size);

    /// Main thread: the certificate or the key file changed.
    void onModified(const std::string &path) override;
    /// Web thread: the stop request, or a new TLS context to install.
    void onSynchronize(Norvander::Event::SyncWatcher *watcher) override;

    /// Who sends the request, and its www log line.
    Authenticated enter(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header);
    /// The form dispatch of a POST or DELETE.
    void form(const FormRoute *rows, Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
              const Norvander::Httpd::Variables &variables, const Authenticated &authenticated);
    /// The JSON body's checks; null (answered) when it is refused.
    bool json(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
              const Authenticated &authenticated, const char *data, size_t size, Norvander::JSON::Value &value);
    /// A TLS context of the configured pair, or null when the files do not make one.
    std::unique_ptr<Norvander::OpenSSL::SslContext> tls() const;
    /// Opens every port of `ports` on every configured address.
    void listen(const Config::PortRange &ports, bool secure);

    Norvander::Event::ChildLoop _loop;
    Norvander::Event::SyncWatcher _stop;
    Norvander::Event::SyncWatcher _install;
    std::thread _thread;
    const Config::Web &_config;
    Pool &_pool;
    const Routes _routes;
    Sessions _sessions;
    Context _context;
    /// Every context made, the current one last: a connection being set up may still use a replaced one.
    std::list<std::unique_ptr<Norvander::OpenSSL::SslContext>> _contexts;
    /// The context to install on the web thread, under the lock.
    Norvander::OpenSSL::SslContext *_next = nullptr;
    std::mutex _lock;
    std::unique_ptr<Norvander::Httpd::Server> _server;
    std::list<std::unique_ptr<Config::WatchedFile>> _watched;
    std::unique_ptr<Norvander::Httpd::Directory> _directory;
    std::unique_ptr<Log::Www> _log;
    uint16_t _port = 0;
    uint16_t _securePort = 0;
};

} // namespace Web
