#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <mutex>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Config
{
class SMTP;
}

namespace RabbitMQ
{
class Connection;
}

namespace Smtp
{
class Connections;
class Server;
} // namespace Smtp

namespace Web
{
class Pool;
}

namespace Status
{
class MtaData;
class Reportable;
} // namespace Status

namespace Threads
{

/**
 * The way back from the SMTP workers to the main loop, and what all workers
 * share: the MTA data, the SMTP section, the broker connection and the
 * connection counter. Workers hand finished work over with `transfer` from
 * their own threads; the main loop then calls `report()` on each in order.
 * Made and destroyed on the main thread, destroyed only after every worker
 * thread has ended. Its wake-up keeps the main loop running while it exists.
 */
class Master : public Norvander::Event::SyncHandler
{
public:
    /// `loop` is the main loop; nothing here is owned but the queue.
    Master(Norvander::Event::Loop *loop, const Status::MtaData &mtas, const Config::SMTP &smtp,
           Smtp::Connections *connections, RabbitMQ::Connection *broker);
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    /// Any thread. The main loop calls `report()` once for this hand-over; nobody owns the object meanwhile.
    void transfer(Status::Reportable *reportable);

    /// Main loop: reports everything handed over since the last wake-up, in arrival order.
    void onSynchronize() override;
    /// Main thread, once no worker runs: reports what is still handed over; whether there was any.
    bool drain();

    virtual ~Master();

    const Status::MtaData &mtas() const { return _mtas; }
    const Config::SMTP &smtp() const { return _smtp; }
    RabbitMQ::Connection *broker() const { return _broker; }
    Smtp::Connections *connections() const { return _connections; }
    /// What the incoming sessions share; null for a master without one.
    Smtp::Server *server() const { return _server; }
    void server(Smtp::Server *server) { _server = server; }
    /// The console's spies that every session reports to; null without a console. Set before the workers start.
    Web::Pool *spies() const { return _spies; }
    void spies(Web::Pool *spies) { _spies = spies; }

private:
    std::mutex _mutex;
    std::vector<Status::Reportable *> _reportables;
    RabbitMQ::Connection *_broker;
    const Status::MtaData &_mtas;
    const Config::SMTP &_smtp;
    Norvander::Event::SyncWatcher _watcher;
    Smtp::Connections *_connections;
    Smtp::Server *_server = nullptr;
    Web::Pool *_spies = nullptr;
    /// Main loop only: the batch being reported.
    std::vector<Status::Reportable *> _reporting;
};

} // namespace Threads
