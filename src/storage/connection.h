#pragma once
/*
 * The message store: message bodies kept in an external key-value store
 * (Norvander::NoSql) instead of inside the broker records.
 *
 * `Connection` (this file) opens "storage-threads" key-value connections to
 * "storage-address", once per process, on its owner's loop, and tells its
 * `Parent` when one of them fails. Every thread that uses the store has its own
 * client on its own loop: `Client` (client.h) for code on that loop's thread
 * (the SMTP workers, whose message loader fetches bodies by their "key"), and
 * `SafeClient` (safeclient.h) for callers on any thread (the broker publishers,
 * which store outgoing bodies under new keys and remove them). Clients spread
 * their operations over the connections in turn, passing over busy ones, and
 * turn the library's answers into the outcomes of `FetchHandler` and
 * `StoreHandler`.
 *
 * With an empty "storage-address" there are no connections, and every client
 * operation returns false without ever calling its handler.
 *
 * Nothing here keeps a loop running: connections and clients drop the loop
 * references of their watchers. Users must destroy every client, each on its
 * own loop's thread (or once that thread has ended), before the connection it
 * was built from, and destroy the connection on its owner's thread.
 *
 * The message store, bodies kept in the key-value store outside the broker records: `Storage::Connection`
 * ("storage-threads" `NoSql::Connection`s to "storage-address" on its owner's loop, none when it is empty; each
 * failure to its `Storage::Parent` with the library's text), `Storage::Client` (one `NoSql::Reference` per
 * connection on one loop, used on that loop's thread only: each operation on the connection whose turn it is,
 * passing over busy ones; `fetch` answers `Storage::FetchHandler` with the body, "key is empty" on the next pass,
 * "no mime data available in storage" or, after "storage-timeout" seconds, `onReschedule` with
 * "storage-reschedule", the late answer then dropped; `store` under a new `Toolbox::UniqueKey` to a
 * `Storage::StoreHandler`; `remove` without an answer; fetches the library drops are freed with the client),
 * `Storage::SafeClient` (the same for callers on any thread: `SetOperation`, `RemoveOperation`, `FetchOperation`
 * queued under a mutex and executed on the owning loop, where every handler runs; queued ones are dropped uncalled
 * with the client; every broker publisher holds one on its own loop, which keeps outgoing bodies ("storage-policy"
 * "all" or "out") and incoming MIME texts ("all" or "in") under a new key that the published record carries as
 * "key" instead of "mime" and "body", and removes the stored copy of a result that does not keep its MIME); nothing
 * of it keeps a loop running.
 *
 * It links: nosql, config, global, foundation_event, foundation_toolbox.
 */
#include "nosql/monitor.h"

#include <sys/types.h>

#include <memory>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::NoSql
{
class Connection;
}

namespace Config
{
class Storage;
}

namespace Storage
{

class Parent;

class Connection : private Norvander::NoSql::Monitor
{
public:
    /**
     * Opens the key-value connections on `loop`, with `uid` and `gid` as the
     * owner of what the store makes (-1 keeps that part). The configuration
     * section must outlive the connection; clients read "storage-timeout" and
     * "storage-reschedule" from it at every fetch. Throws the library's
     * std::runtime_error ("invalid nosql address: ...") for an address it does
     * not know.
     */
    Connection(Norvander::Event::Loop *loop, const Config::Storage &config, Parent *parent,
               uid_t uid = static_cast<uid_t>(-1), gid_t gid = static_cast<gid_t>(-1));
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() override;

    /// One per storage thread, in creation order; empty without a store.
    const std::vector<std::unique_ptr<Norvander::NoSql::Connection>> &connections() const { return _connections; }
    const Config::Storage &config() const { return _config; }
    Norvander::Event::Loop *loop() const { return _loop; }

private:
    void onConnected(Norvander::NoSql::Connection *connection) override;
    void onError(Norvander::NoSql::Connection *connection, const char *message) override;
    /// Gives the loop references back and closes the connections, in order.
    void close();

    Norvander::Event::Loop *_loop;
    std::vector<std::unique_ptr<Norvander::NoSql::Connection>> _connections;
    Parent *_parent;
    const Config::Storage &_config;
};

} // namespace Storage
