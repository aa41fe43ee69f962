#include "application/application.h"

#include "application/groups.h"
#include "application/notifications.h"
#include "application/user.h"
#include "config/file.h"
#include "config/localips.h"
#include "config/log.h"
#include "config/rabbit.h"
#include "config/server.h"
#include "config/smtp.h"
#include "config/spool.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "ferrolyn/io.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "local/pauses.h"
#include "log/attempts.h"
#include "rabbitmq/consumer.h"
#include "rabbitmq/publishers.h"
#include "smtp/factory.h"
#include "spool/directory.h"
#include "status/domains/domaingroups.h"
#include "status/root/root.h"
#include "storage/connection.h"
#include "web/console/server.h"
#include "web/sockets/pool.h"

#include <ev.h>

#include <thread>

namespace
{

using Norvander::Logging::critical;
using Norvander::Logging::info;
using Norvander::Logging::Proxy;
using Norvander::Logging::warning;

/// Whether the snapshot's pauses hold one of every delivery.
bool everything(const Database::Snapshot &snapshot)
{
    return snapshot.pauses() != nullptr && snapshot.pauses()->everything().id != 0;
}

/// Where the record files' I/O failures are traced: beside the attempt records, not in the world-writable /tmp.
std::string ioErrors(const Config::File &file)
{
    const Config::Log &log = file.rabbit().log();
    for (std::string path : {log.binary(), log.text()})
        if (auto slash = path.rfind('/'); slash != std::string::npos)
            return path.substr(0, slash + 1) + "glusterfs-errors.txt";
    return "/var/log/kestrom/glusterfs-errors.txt";
}

} // namespace

Threads::Context *Application::Ahead::get()
{
    Smtp::Pool *pool = workers.load();
    return pool != nullptr ? pool->get() : nullptr;
}

bool Application::Ahead::publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message)
{
    return cluster != nullptr && cluster->publish(ip, message);
}

bool Application::Ahead::publish(const Database::UpdateFlag &flags)
{
    return cluster != nullptr && cluster->publish(flags);
}

Application::Application(const Config::File &file, const User *user)
    : _loop(Norvander::Event::MainLoop::instance()), _file(file), _directories(_loop), _started(_loop->now()),
      _signals(_loop, [this] { stop(); }),
      _storage(std::make_unique<Storage::Connection>(_loop, file.storage(), this,
                                                     user != nullptr ? user->uid() : static_cast<uid_t>(-1),
                                                     user != nullptr ? user->gid() : static_cast<gid_t>(-1))),
      _loader(std::make_unique<Database::Loader>(_loop, file.database(), file.rabbit(), this, settingsGroups())),
      _rabbit(std::make_unique<RabbitMQ::Connection>(_loop, this, _logfiles, &_ahead, _storage.get(), file,
                                                     _loader->snapshot()->rewrites())),
      _connections(std::make_unique<Smtp::Connections>(_loop, file.smtp(), this)),
      _root(std::make_unique<Status::Root>(_loop, _rabbit.get(), _connections.get(), file, _loader->snapshot(), &_ahead,
                                           this)),
      _webpool(std::make_unique<Web::Pool>()),
      _webserver(std::make_unique<Web::Server>(_loop, this, *_webpool, file.web(), &_directories)),
      _workers(std::make_unique<Smtp::Pool>(_loop, _connections.get(), &_logfiles, _storage.get(), _rabbit.get(), file,
                                            _loader->snapshot(), *_root, this, _webpool.get())),
      _cluster(std::make_unique<Cluster::Connection>(_loop, this, _root->mtas(), file))
{
    _ahead.workers = _workers.get();
    _ahead.cluster = _cluster.get();
    try
    {
        Ferrolyn::setErrorFile(ioErrors(file));
        // without it every pipe of the delivery state fails its connection as a refused one
        Smtp::ClientFactory::install();
        _monitor = Net::IpMonitorWrapper::choose(_loop, this);
        _notifications = std::make_unique<Notifications::Context>(_loop, _loader->snapshot()->notifications());
        const Config::SMTP &smtp = file.smtp();
        for (const std::string *path : {&smtp.certificate(), &smtp.privateKey()})
            if (!path->empty())
                _files.push_back(std::make_unique<Config::WatchedFile>(&_directories, *path, _workers.get()));
        if (everything(*_loader->snapshot())) pause(Paused::everything);
        if (_root->mtas().pending() == 0) resume(Paused::loading);
    }
    catch (...)
    {
        // the members go in reverse now, the cluster and the workers before the root that reaches them
        _ahead.cluster = nullptr;
        _ahead.workers = nullptr;
        throw;
    }
}

Application::~Application()
{
    _root->release(true);
    // In reverse order of construction, by hand: what the root and the broker connection reach through `_ahead` is
    // unhooked before it goes.
    _notifications.reset();
    _monitor = nullptr;
    _ahead.cluster = nullptr;
    _cluster.reset();
    // Every worker stops and is waited for before the delivery state that their pipes and validators work for; what
    // they reported after the loop's last turn (their pipes' last reports, after a broker error) is delivered here.
    _workers->stop();
    _workers->join();
    _ahead.workers = nullptr;
    _workers.reset();
    // The streams that the websockets thread and the attempt log still carry end before the web server they count
    // against.
    _webserver->stop();
    _webpool.reset();
    if (Log::Attempts *attempts = _rabbit->attempts()) attempts->close(Web::Thread::grace);
    _webserver.reset();
    _root.reset();
    _connections.reset();
    _rabbit.reset();
    _loader.reset();
    _storage.reset();
}

bool Application::run(bool threaded, unsigned aborter)
{
    std::unique_ptr<Spool::Directory> spool;
    if (!_file.spool().directory().empty())
        spool = std::make_unique<Spool::Directory>(_rabbit->publishers(), _file.spool());
    bool result = runloop(threaded, aborter);
    spool.reset();
    return result;
}

bool Application::runloop(bool threaded, unsigned aborter)
{
    if (threaded)
    {
        std::thread thread([this] { ev_run(_loop->loop(), 0); });
        Norvander::Toolbox::ThreadProperties(thread).setName("main");
        thread.join();
    }
    else
        ev_run(_loop->loop(), 0);
    _aborter = std::make_unique<Aborter>(aborter);
    return _failed;
}

void Application::fail(const char *prefix, const char *message)
{
    Proxy(Global::log, critical) << prefix << message;
    _failed = true;
}

void Application::end()
{
    ev_break(_loop->loop(), EVBREAK_ONE);
}

void Application::stop()
{
    _rabbit->stop();
    _loader->stop();
    _webserver->stop();
    // Every /events monitor ends once its browser has answered the close; until then it keeps the main loop.
    _webpool->close();
    _root->release(true);
    _workers->stop();
}

void Application::pause(Paused::Reason reason)
{
    const uint8_t old = _paused;
    _paused = static_cast<uint8_t>(old | reason);
    if (old != 0) return;
    // only a consuming connection is paused: one that stops stays stopping
    _rabbit->pause();
    _root->release(false);
}

void Application::resume(Paused::Reason reason)
{
    _paused = static_cast<uint8_t>(_paused & ~reason);
    if (_paused != 0) return;
    // only a paused connection starts consuming: one that stops is never resumed
    _rabbit->resume();
}

void Application::onError(Storage::Connection *connection, const char *message)
{
    (void)connection;
    fail("Message store error: ", message);
    stop();
}

void Application::onReload(Cluster::Connection *link, Database::UpdateFlag flags)
{
    (void)link;
    _loader->reload(flags);
}

void Application::onError(Cluster::Connection *link, const char *message)
{
    (void)link;
    fail("[Cluster] Connection error: ", message);
    stop();
}

void Application::onClosed(Cluster::Connection *link)
{
    (void)link;
    end();
}

void Application::onReceived(RabbitMQ::Connection *hub, const std::shared_ptr<Email::Message> &message)
{
    // what the root refuses while all delivery is paused goes back to the outbox
    _root->onReceived(hub, message);
}

void Application::onError(RabbitMQ::Connection *hub, const char *message)
{
    (void)hub;
    fail("RabbitMQ error: ", message);
    // Nothing received can be stored any more: the listeners close now and the sessions end as at a stop, rather
    // than answer every message with a failure until the program has ended.
    _workers->stop();
    end();
}

void Application::onClosed(RabbitMQ::Connection *hub)
{
    (void)hub;
    if (!_cluster->close()) end();
}

void Application::onLoaded(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    Proxy(Global::log, info) << "[Database] Snapshot installing";
    if (everything(*snapshot))
        pause(Paused::everything);
    else
        resume(Paused::everything);
    _root->install(snapshot);
    _workers->assign(snapshot);
    _webserver->snapshot(snapshot);
    const auto current = _loader->snapshot();
    _notifications->assign(current->notifications());
    const auto &rewrites = current->rewrites();
    for (auto &consumer : _rabbit->consumers())
        consumer.assign(rewrites);
    if (_rabbit->publishers() != nullptr) _rabbit->publishers()->assign(rewrites);
    Proxy(Global::log, info) << "[Database] Snapshot installed";
}

void Application::onOutOfConnections(Smtp::Connections *counter, bool incoming, bool outgoing)
{
    (void)outgoing;
    Proxy(Global::log, warning) << "Maximum number of SMTP connections reached (" << counter->incoming()
                                << " incoming, " << counter->outgoing()
                                << " outgoing). No longer accepting new connections.";
    // null while the workers are being made or taken down
    Smtp::Pool *workers = _ahead.workers.load();
    if (incoming && workers != nullptr) workers->pause();
}

void Application::onConnectionsAvailable(Smtp::Connections *counter, bool incoming, bool outgoing)
{
    (void)counter;
    if (incoming)
    {
        Proxy(Global::log, info) << "Resume accepting SMTP connections";
        _workers->resume();
    }
    if (outgoing) _root->domaingroups().runqueues();
}

void Application::onError(Pliantdoc::Cache *cache, const char *message)
{
    (void)cache;
    fail("Download cache error: ", message);
    stop();
}

void Application::onChanged(const Status::Mtas *mtas)
{
    _cluster->publish(*mtas);
    resume(Paused::loading);
}

void Application::onIpsChanged(const LocalIps &ips)
{
    _root->install(LocalIps(ips, _file.server().loopback()));
}
