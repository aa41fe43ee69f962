#pragma once
#include "foundation/event/childloop.h"
#include "foundation/event/handler.h"
#include "foundation/event/timer.h"
#include "foundation/event/watcher.h"
#include "network/tcphandler.h"
#include "plugin/contexts.h"
#include "smtp/data.h"
#include "smtp/sockets.h"
#include "storage/client.h"
#include "threads/context.h"
#include "threads/stoppable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Norvander::Auth
{
class Context;
}

namespace Norvander::Dns
{
class Resolver;
}

namespace Norvander::OpenSSL
{
class SslContext;
}

namespace Norvander::SpamAssassin
{
class Client;
}

namespace Plugin
{
class List;
}

namespace Pliantdoc
{
class Thread;
class Worker;
} // namespace Pliantdoc

namespace Storage
{
class Connection;
}

namespace Threads
{
class Master;
}

namespace Smtp
{

class Pool;

/**
 * One SMTP worker: a thread named "smtp" running its own loop, with the
 * services its sessions and jobs use (settings snapshot, DNS resolver, login
 * engine, TLS server context) and its own listening sockets on every SMTP
 * address and port, shared with the other workers through port reuse. Jobs come
 * in through a queue under the context's mutex and a wake-up; the worker takes
 * the whole queue per wake-up and runs it without the lock.
 *
 * Made and destroyed by the pool on the main thread. Destroying it asks the
 * worker to stop, closes the listening sockets, ends the sessions as `stop`
 * does and waits until the last session, job or timer on the worker has gone. Every accepted connection becomes a
 * server session of its own on this worker (receiver.h); under a master without
 * a server it is closed at once, without a greeting.
 */
class Context : private Norvander::Event::SyncHandler,
                private Norvander::Event::TimerHandler,
                private Norvander::Network::TcpHandler,
                public Threads::Context
{
public:
    /**
     * Seconds that the sessions on a worker get after its stop to finish what
     * they were doing; then each is ended whatever its peer still owes.
     */
    static constexpr double grace = 10.0;

    /**
     * Listens on every address and port of the SMTP section and starts the
     * thread. The message-store client is made over `storage` (none: a client
     * that refuses every operation), which must outlive the context. Throws when
     * a port cannot be listened on (Sockets), the login engine's address is not
     * one it knows, or a configured spamd cannot be resolved or reached. With
     * `documents` the worker renders responsive documents through its own proxy
     * of that thread, which must outlive the context.
     */
    Context(Threads::Master *master, Norvander::Event::MainLoop *loop,
            const std::shared_ptr<Database::Snapshot> &snapshot, Storage::Connection *storage,
            Pliantdoc::Thread *documents = nullptr, const Plugin::List *plugins = nullptr);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context() override;

    void transfer(Threads::Worker *worker) override;
    void report(Status::Reportable *reportable) override;
    void assign(const std::shared_ptr<Database::Snapshot> &snapshot) override;
    Norvander::Event::Loop *loop() const override { return &_loop; }
    Storage::Client *storage() const override { return _storage.get(); }
    /// The proxy of the document thread on this worker's loop; null without that thread.
    Norvander::Responsive::Resources *resources() const override;
    DKIM::Cache *dkim() const override { return &_data.dkim(); }
    const Config::SMTP &smtp() const override;
    Threads::Plugins *plugins() const override { return _plugins.get(); }
    Web::Pool *spies() const override;
    void enrol(Threads::Enrolment *session) override;
    void withdraw(Threads::Enrolment *session) override;

    /**
     * Any thread; each queues its action for the worker. `stop` closes every
     * listening socket for good and tells every session on the worker to end
     * (threads/stoppable.h): at once where it waits for its peer, after its
     * current reply otherwise, and whatever it still waits for once the grace
     * from the first stop has run out. `pause` stops watching the listening
     * sockets (connections wait in the backlog) and `resume` watches them again.
     */
    void stop();
    void pause();
    void resume();

    /**
     * Worker thread: loads the certificate and key files again and uses them for
     * sessions from now on, unless the key does not match the certificate: then
     * the previous TLS context stays, without a message.
     */
    void refresh();

    // The worker's services, for code that runs on the worker's thread.
    const std::shared_ptr<Database::Snapshot> &snapshot() const { return _data.snapshot(); }
    Norvander::Dns::Resolver *resolver() const { return _resolver.get(); }
    /// Null when no "smtp-auth" engine is configured.
    Norvander::Auth::Context *authentication() const { return _authentication.get(); }
    /// Null without a certificate and key.
    Norvander::OpenSSL::SslContext *tls() const { return _tls.get(); }
    /// The spamd client on the worker's loop; null when no "spamassassin-host" is configured.
    Norvander::SpamAssassin::Client *spamassassin() const { return _spamassassin.get(); }
    Threads::Master *master() const { return _master; }

    /// Any thread: connections accepted on the plain and on the implicit-TLS ports so far.
    uint64_t accepted(bool secure) const { return (secure ? _acceptedSecure : _acceptedPlain).load(); }

private:
    friend class Pool;

    /// Any thread: asks the worker to end once its sessions have gone; harmless when repeated.
    void halt();
    /// Waits for the worker thread to end.
    void join();
    /// After join(): runs on this thread the work handed over after the worker's last drain; whether there was any.
    bool finish();

    void run();
    /// Takes the whole queue and processes it; notices a stop request.
    void onSynchronize() override;
    void onConnect(Norvander::Network::TcpSocket *listener) override;
    /// Worker thread: the stop reaches the sessions, and the grace starts with the first one.
    void shutdown();
    /// Worker thread: the grace ran out, or a session enrolled after it had.
    void onExpired() override;
    /// Worker thread: the call to every session still enrolled when its turn comes.
    void each(void (Threads::Stoppable::*call)());
    /// Server TLS context of the SMTP section's files, or null without both.
    std::unique_ptr<Norvander::OpenSSL::SslContext> makeTls(bool checked) const;

    Threads::Master *_master;
    std::thread _thread;
    std::mutex _mutex;
    mutable Norvander::Event::ChildLoop _loop;
    Threads::Data _data;
    std::unique_ptr<Norvander::Dns::Resolver> _resolver;
    std::unique_ptr<Norvander::Auth::Context> _authentication;
    // made before the thread starts and freed after it ended, so only the worker uses it
    std::unique_ptr<Storage::Client> _storage;
    std::unique_ptr<Norvander::OpenSSL::SslContext> _tls;
    std::unique_ptr<Norvander::SpamAssassin::Client> _spamassassin;
    // its wake-up does not keep the worker's loop alive; freed after the thread ended
    std::unique_ptr<Pliantdoc::Worker> _documents;
    // one context per plugin, for the worker's life; null without a plugin list
    std::unique_ptr<Threads::Plugins> _plugins;
    // guarded by _mutex: the jobs waiting, and the jobs plus stop requests not yet taken
    std::vector<Threads::Worker *> _queue;
    uint64_t _requests = 0;
    bool _started = false;
    // the worker thread, from the start of its watcher on
    std::thread::id _worker;
    bool _halted = false;
    // worker thread only
    std::vector<Threads::Worker *> _taking;
    bool _stopping = false;
    Norvander::Event::SyncWatcher _wakeup;
    // worker thread only: the sessions the stop reaches, and the stop's course
    std::set<Threads::Enrolment *> _sessions;
    bool _shutdown = false;
    bool _overdue = false;
    /// The grace; never a reason for the loop to go on.
    Norvander::Event::Timer _grace;
    Sockets _plain;
    Sockets _secure;
    std::atomic<uint64_t> _acceptedPlain{0};
    std::atomic<uint64_t> _acceptedSecure{0};
};

} // namespace Smtp
