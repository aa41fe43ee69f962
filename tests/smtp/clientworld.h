#pragma once
// The surroundings of one outgoing SMTP client outside a worker pool: the calling thread's loop as the worker, and
// the connection counter, flood rules and addresses of one run. No test framework, so that benchmarks use it too.
#include "capacity/reduced.h"
#include "responses/matches.h"
#include "smtp/client.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <memory>
#include <stdexcept>

namespace SmtpTest
{

/// The worker: the test thread's own loop.
class Worker : public Threads::Context
{
public:
    void transfer(Threads::Worker *) override {}
    void report(Status::Reportable *) override {}
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return &_loop; }
    Storage::Client *storage() const override { return store; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return keys; }
    const Config::SMTP &smtp() const override { throw std::logic_error("unused"); }
    Threads::Plugins *plugins() const override { return contexts; }
    Web::Pool *spies() const override { return pool; }

    mutable Norvander::Event::ThreadLoop _loop;
    Storage::Client *store = nullptr;
    DKIM::Cache *keys = nullptr;
    Threads::Plugins *contexts = nullptr;
    Web::Pool *pool = nullptr;
};

class Quiet : public Smtp::Handler
{
    void onOutOfConnections(Smtp::Connections *, bool, bool) override {}
    void onConnectionsAvailable(Smtp::Connections *, bool, bool) override {}
};

/// The addresses, counter and rules of one test.
class Surroundings : public Smtp::Environment
{
public:
    Surroundings(Smtp::Connections *connections, const Capacity::ReducedSettings *floods, const char *remote)
        : _connections(connections), _floods(floods), _remote(remote, false)
    {
    }
    Smtp::Connections *connections() const override { return _connections; }
    const Capacity::ReducedSettings *floods() const override { return _floods; }
    const Norvander::Dns::IpAddress &local() const override { return _local; }
    const Norvander::Dns::IpAddress &remote() const override { return _remote; }
    const Norvander::Dns::Hostname &reverse() const override { return _reverse; }
    std::shared_ptr<Responses::Matches> patterns(const char *) const override
    {
        return std::make_shared<Responses::Matches>();
    }

private:
    Smtp::Connections *_connections;
    const Capacity::ReducedSettings *_floods;
    Norvander::Dns::IpAddress _local{"0.0.0.0", false};
    Norvander::Dns::IpAddress _remote;
    Norvander::Dns::Hostname _reverse;
};

} // namespace SmtpTest
