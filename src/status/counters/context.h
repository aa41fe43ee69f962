#pragma once
/*
 * The delivery state's shared services as each of its roles sees them: the loop, the installed settings, the
 * broker connection, the counted lookups, the delivery-wide pauses and forced errors, the root's own monitors and
 * the count of console monitors anywhere in the tree. `Root` implements it; the domains, queues, sending MTAs and
 * pools hold a `Context *` so that none of them links the root that owns them. Main loop only.
 */
#include <cstdint>
#include <memory>

namespace Cluster
{
class Link;
}

namespace Config
{
class File;
}

namespace Database
{
class Saver;
class Snapshot;
} // namespace Database

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{
class Connection;
}

namespace Smtp
{
class Connections;
}

namespace Status
{

class CountedDns;
class Errors;
class Paused;
class RuntimeCounter;
class Tag;
class Watchable;
class Watcher;

class Context
{
public:
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    virtual Norvander::Event::Loop *loop() const = 0;
    /// The installed settings snapshot; a new one replaces it during `Root::install`.
    virtual const std::shared_ptr<Database::Snapshot> &snapshot() const = 0;
    /// The broker connection, to which the parking queues are bound.
    virtual RabbitMQ::Connection *connection() const = 0;
    /// The lookup front end of the delivery state, counting lookups in progress.
    virtual CountedDns *dns() = 0;
    virtual const Config::File &config() const = 0;
    /// The count of SMTP connections, null when none is kept.
    virtual Smtp::Connections *connections() const = 0;
    virtual Database::Saver *saver() = 0;
    virtual Cluster::Link *cluster() const = 0;
    /// The pauses and forced errors that apply to all delivery.
    virtual const Paused &paused() const = 0;
    virtual Errors &errors() = 0;
    virtual const Errors &errors() const = 0;
    /// Messages delivered; an MTA x remote IP adds what its pipes delivered.
    virtual RuntimeCounter &deliveries() = 0;
    /// The root's own monitors, which hear every event of the tree.
    virtual Watchable &watchable() = 0;
    /// The "paused" and "blocked" events of the delivery-wide pauses and forced errors, for a new monitor (of the
    /// untagged ones and those of the tag).
    virtual void catchup(Watcher *watcher) const = 0;
    virtual void catchup(Watcher *watcher, const Tag &tag) const = 0;
    /// Console monitors subscribed anywhere in the delivery state: one more per subscription, one less when a
    /// subscribed monitor goes.
    virtual uint64_t monitors() const = 0;
    virtual void monitors(int delta) = 0;

protected:
    Context() = default;
    ~Context() = default;
};

} // namespace Status
