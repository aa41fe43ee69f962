#include "smtp/context.h"

#include "smtp/receiver.h"

#include "auth/context.h"
#include "config/smtp.h"
#include "dns/resolver.h"
#include "foundation/toolbox/threadproperties.h"
#include "openssl/sslcontext.h"
#include "smtp/master.h"
#include "smtp/receiver.h"
#include "smtp/server.h"
#include "spamassassin/client.h"
#include "threads/function.h"
#include "threads/worker.h"

#include <ev.h>

#include "pliantdoc/worker.h"

#include <exception>

namespace Smtp
{

Context::Context(Threads::Master *master, Norvander::Event::MainLoop *loop,
                 const std::shared_ptr<Database::Snapshot> &snapshot, Storage::Connection *storage,
                 Pliantdoc::Thread *documents, const Plugin::List *plugins)
    : _master(master), _loop(loop, 0), _data(&_loop, snapshot),
      _resolver(std::make_unique<Norvander::Dns::Resolver>(&_loop, true)),
      _storage(std::make_unique<Storage::Client>(&_loop, storage)), _wakeup(nullptr, this), _grace(&_loop, this, false),
      _plain(&_loop, master->smtp().ips(), master->smtp().ports(), this, true),
      _secure(&_loop, master->smtp().ips(), master->smtp().securePorts(), this, true)
{
    const Config::SMTP &smtp = master->smtp();
    // A certificate or key that cannot be read leaves a context without them; a refresh may mend it.
    _tls = makeTls(false);
    if (!smtp.auth().empty()) _authentication = std::make_unique<Norvander::Auth::Context>(&_loop, smtp.auth().c_str());
    // Blocks for the host lookup and a probe connection; a server that cannot be reached fails the start.
    if (!smtp.spamassassinHost().empty())
        _spamassassin = std::make_unique<Norvander::SpamAssassin::Client>(&_loop, smtp.spamassassinHost().c_str(),
                                                                          smtp.spamassassinPort());
    if (documents != nullptr) _documents = std::make_unique<Pliantdoc::Worker>(documents, &_loop);
    if (plugins != nullptr) _plugins = std::make_unique<Threads::Plugins>(*plugins, &_loop);
    _thread = std::thread([this] { run(); });
    Norvander::Toolbox::ThreadProperties(_thread).setName("smtp");
}

Web::Pool *Context::spies() const
{
    return _master->spies();
}

Norvander::Responsive::Resources *Context::resources() const
{
    return _documents.get();
}

Context::~Context()
{
    halt();
    join();
    finish();
    // sessions that outlive the worker (outgoing ones whose pipes go later) withdraw from nothing
    for (Threads::Enrolment *session : _sessions)
        session->release();
    _sessions.clear();
    if (_stopping) ev_ref(_loop.loop());
}

bool Context::finish()
{
    // Work handed over after the worker's last drain (a pause from another worker
    // during shutdown) is run here: the thread is gone, so nothing races with it.
    std::vector<Threads::Worker *> taking;
    {
        std::lock_guard lock(_mutex);
        taking.swap(_queue);
    }
    for (Threads::Worker *worker : taking)
        worker->process(this);
    return !taking.empty();
}

const Config::SMTP &Context::smtp() const
{
    return _master->smtp();
}

void Context::transfer(Threads::Worker *worker)
{
    bool started, own;
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(worker);
        ++_requests;
        started = _started;
        own = _worker == std::this_thread::get_id();
    }
    // Until the worker has started its watcher, its first drain takes what is
    // queued. Once started, the watcher runs until the context is destroyed.
    if (!started) return;
    // Handed over by the worker itself from inside its loop (a pipe's next message): the queue is drained as soon as
    // the running callback returns, in the same pass, without a wake-up through the loop's descriptor and the extra
    // poll that costs.
    if (own && ev_depth(_loop.loop()) > 0) return ev_feed_event(_loop.loop(), _wakeup.watcher(), EV_ASYNC);
    _wakeup.synchronize();
}

void Context::report(Status::Reportable *reportable)
{
    _master->transfer(reportable);
}

void Context::assign(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    _data.assign(snapshot);
}

void Context::stop()
{
    transfer(new Threads::Function(
        [this]
        {
            _plain.close();
            _secure.close();
            shutdown();
        }));
}

void Context::enrol(Threads::Enrolment *session)
{
    _sessions.insert(session);
    // one that comes after the grace (a pipe's new connection) is ended as soon as its maker has returned
    if (_overdue) _grace.set(ev_now(_loop.loop()));
}

void Context::withdraw(Threads::Enrolment *session)
{
    _sessions.erase(session);
}

void Context::shutdown()
{
    // the grace counts from the first stop
    if (_shutdown) return;
    _shutdown = true;
    _grace.set(ev_now(_loop.loop()) + grace);
    each(&Threads::Stoppable::onStopping);
}

void Context::onExpired()
{
    _overdue = true;
    each(&Threads::Stoppable::onOverdue);
}

void Context::each(void (Threads::Stoppable::*call)())
{
    // a session may end, and others with it, inside the call: each is asked only while it is still enrolled
    const std::vector<Threads::Enrolment *> sessions(_sessions.begin(), _sessions.end());
    for (Threads::Enrolment *session : sessions)
        if (_sessions.contains(session)) (session->session()->*call)();
}

void Context::pause()
{
    transfer(new Threads::Function(
        [this]
        {
            _plain.pause();
            _secure.pause();
        }));
}

void Context::resume()
{
    transfer(new Threads::Function(
        [this]
        {
            _plain.resume();
            _secure.resume();
        }));
}

std::unique_ptr<Norvander::OpenSSL::SslContext> Context::makeTls(bool checked) const
{
    const Config::SMTP &smtp = _master->smtp();
    if (smtp.certificate().empty() || smtp.privateKey().empty()) return nullptr;
    auto tls = std::make_unique<Norvander::OpenSSL::SslContext>(smtp.certificate().c_str(), smtp.privateKey().c_str());
    tls->set_security_level(1);
    if (checked && !tls->check_private_key()) return nullptr;
    if (!smtp.ciphers().empty()) tls->set_cipher_list(smtp.ciphers().c_str());
    return tls;
}

void Context::refresh()
{
    if (auto tls = makeTls(true)) _tls = std::move(tls);
}

void Context::halt()
{
    bool started;
    {
        std::lock_guard lock(_mutex);
        if (_halted) return;
        _halted = true;
        // A request without a job: the drain sees more requests than jobs.
        ++_requests;
        started = _started;
    }
    if (started) _wakeup.synchronize();
}

void Context::join()
{
    if (_thread.joinable()) _thread.join();
}

void Context::run()
{
    if (_plugins) _plugins->initialize();
    {
        std::lock_guard lock(_mutex);
        _wakeup.start(_loop.loop());
        _started = true;
        _worker = std::this_thread::get_id();
    }
    // What was queued before the watcher ran sent no wake-up.
    onSynchronize();
    for (;;)
    {
        ev_run(_loop.loop(), 0);
        // Jobs that came while the loop was ending still run here, and may start
        // watchers of their own.
        bool more;
        {
            std::lock_guard lock(_mutex);
            more = !_queue.empty();
        }
        if (!more) break;
        onSynchronize();
    }
    if (_plugins) _plugins->cleanup();
}

void Context::onSynchronize()
{
    bool stop;
    {
        std::lock_guard lock(_mutex);
        _taking.swap(_queue);
        _requests -= _taking.size();
        stop = _requests != 0;
    }
    for (Threads::Worker *worker : _taking)
        worker->process(this);
    _taking.clear();
    if (!stop || _stopping) return;
    // The wake-up stays started, so that other threads may still hand over work
    // safely; it only stops holding the loop, which now ends with the last session.
    _stopping = true;
    ev_unref(_loop.loop());
    _plain.close();
    _secure.close();
    // a pool destroyed without a stop first does not wait for its sessions' peers either
    shutdown();
}

void Context::onConnect(Norvander::Network::TcpSocket *listener)
{
    const bool secure = _secure.contains(listener);
    try
    {
        (secure ? _acceptedSecure : _acceptedPlain).fetch_add(1);
        // the session owns itself; without a server the connection just closes
        if (auto *server = _master->server())
            new Receiver(*server, this, listener, secure);
        else
            Norvander::Network::TcpSocket accepted(listener, this);
    }
    catch (const std::exception &)
    {
    }
}

} // namespace Smtp
