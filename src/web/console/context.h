#pragma once
/*
 * What the console's handlers may reach, one per web server: the configuration, the settings snapshot last
 * installed, the attempt log, the login engine with the logins it is checking, the sessions, and the only door to
 * the main loop, application(). The delivery state and the application itself are touched only inside application()
 * tasks, which the main loop runs in the order they were posted.
 *
 * It is also the change handler of every request's settings-database connection: the groups that the request's
 * statements changed are posted to the main loop, where the cluster connection announces them to every instance
 * (this one too), which reloads them.
 *
 * Built and destroyed on the main thread; the snapshot is stored on the main loop and loaded on any thread.
 */
#include "database/atomicsharedpointer.h"
#include "database/connection.h"
#include "web/console/instructions.h"
#include "web/console/keptdatabase.h"

#include <functional>
#include <memory>
#include <set>

class Application;

namespace Config
{
class File;
class Web;
} // namespace Config
namespace Database
{
class Snapshot;
}
namespace Log
{
class Attempts;
}
namespace Norvander::Auth
{
class Context;
}
namespace Norvander::Event
{
class ChildLoop;
class MainLoop;
} // namespace Norvander::Event

namespace Web
{

class LoginHandler;
class Sessions;

class Context : public Database::ChangeHandler
{
public:
    /// Main thread. Throws what the login engine's address gives ("invalid address, ..."). `web` is the web
    /// server's section (the login engine's address and the cookie's SameSite).
    Context(Norvander::Event::MainLoop *mainloop, Norvander::Event::ChildLoop *webloop, Application *application,
            const Config::Web &web, Sessions *sessions);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context() override;

    /// The web server's loop.
    Norvander::Event::ChildLoop *loop() const { return _loop; }
    const Config::File &config() const { return *_config; }
    const Config::Web &web() const { return *_web; }
    /// The "SameSite" value of the session cookie.
    const char *samesite() const;
    /// The attempt log, for the log streams.
    Log::Attempts *attempts() const { return _attempts; }
    /// The login engine of "www-auth" on the web loop; web thread only.
    Norvander::Auth::Context &auth() const { return *_auth; }
    /// Web thread: the logins waiting for the engine's verdict. Those still there when the context goes are
    /// cancelled and freed before the engine.
    std::set<LoginHandler *> &logins() { return _logins; }
    /// The login sessions, owned by the web server.
    Sessions *sessions() const { return _sessions; }

    /// Any thread: a reference of its own to the snapshot now installed.
    std::shared_ptr<const Database::Snapshot> snapshot() const { return _snapshot.load(); }
    /// Main loop: a new snapshot was installed.
    void snapshot(std::shared_ptr<const Database::Snapshot> snapshot) { _snapshot.store(std::move(snapshot)); }

    /**
     * Any thread: queues `function` for the main loop, where it gets the application, and returns at once. Wait on
     * the instruction for its effect; a false wait() means it was dropped at shutdown (answer 503). Dropping the
     * instruction leaves it to run all the same.
     */
    std::shared_ptr<Instruction> application(std::function<void(Application *)> &&function);
    /// Main thread, at shutdown: nothing more runs on the main loop, and every waiter is released; the workers'
    /// settings-database connections close.
    void close()
    {
        _instructions.close();
        _databases.close();
    }
    /// Any thread: the settings-database connections that the workers keep between requests.
    KeptDatabases &databases() { return _databases; }

    /// From a request's database connection, on its worker: publishes the changed groups from the main loop.
    void onChanged(const Database::UpdateFlag &changed) override;

private:
    Norvander::Event::ChildLoop *_loop;
    Instructions _instructions;
    Application *_application;
    const Config::File *_config;
    const Config::Web *_web;
    AtomicSharedPointer<const Database::Snapshot> _snapshot;
    Log::Attempts *_attempts;
    Sessions *_sessions;
    std::unique_ptr<Norvander::Auth::Context> _auth;
    std::set<LoginHandler *> _logins;
    KeptDatabases _databases;
};

} // namespace Web
