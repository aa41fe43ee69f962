#pragma once
/*
 * The key-value store (Norvander::NoSql): message bodies and the download cache,
 * kept in a store chosen by an address:
 *
 *   dir:///path                           a file per key under a fan-out of its SHA-256
 *   sqlite:///file, mysql://..., postgresql://...[?table=name]   a table (default "nosql")
 *   http://host/prefix/, https://user:password@host/prefix/      GET, PUT, DELETE per key
 *   s3://key:secret@host[:port]/bucket[/prefix][?region=name]    path-style S3 over https
 *   mongodb://host/database/collection[?options]                 a collection of documents
 *   couchbase://host/bucket                                      (not available in this build)
 *
 * A `Connection` lives on the loop it was made on and reports there to its `Monitor`.
 * Its work runs on threads it owns ("nosql", and "nosql-gc" that purges expired
 * entries) for the directory, SQL and MongoDB engines, and on its own loop for the
 * HTTP, S3 and Couchbase engines. Operations go through a `Reference`, one per loop
 * that uses the store, which answers each of them once on its own loop.
 *
 * What the engines keep: the directory engine a file per key, named by the key's
 * SHA-256 under two levels of directories named by its first bytes, with a head line of
 * expiry and key length, the key, then the value (written to a temporary file, synced,
 * renamed, the directory synced: a value survives a crash once onStored came); the SQL
 * engines a table that they make (hash char(64) primary key, name = the key, expire as
 * a 64-bit integer, value as a blob or bytea); the HTTP engine the expiry as the first
 * line of the object, then the value; S3 the value, with the expiry in the object's
 * "x-amz-meta-expire"; MongoDB documents of "_id" (the key), "value" and "expire".
 * Expiry times are seconds since the epoch, 0 for none.
 *
 * An expired entry reads as not found. The thread-backed engines purge expired
 * entries on "nosql-gc"; the HTTP and S3 engines remove an object that a read found
 * expired. Credentials are sent
 * only to an https peer whose certificate was verified for its host name; addresses
 * are shown without their password (`safe`).
 *
 * Users must destroy a connection on its own loop's thread, after (or while) its
 * references are destroyed; references left over answer every later operation
 * with its "not" callback.
 *
 * The asynchronous key-value store (namespace `Norvander::NoSql`) of message bodies and the download cache:
 * `Connection` chosen by its address ("dir://", "sqlite://", "mysql://", "postgresql://" with "?table=",
 * "http(s)://", "s3://", "mongodb://", "couchbase://"; the text of a refused address without its password)
 * reporting to its `Monitor` on its own loop through its one watcher; `Reference`, one per loop that uses a
 * connection, whose get, set with ttl, remove and `cancel` are each answered once on the reference's loop at its
 * `Handler` (a reference of a thread-backed engine waits for its answers when destroyed); thread-backed engines
 * (`ThreadCore`: the thread "nosql" runs every operation on its own `Store`, "nosql-gc" purges expired entries
 * through another; `busy()`): a file per key under a SHA-256 fan-out, written to a temporary file, synced, renamed
 * and the directory synced (`DirectoryStore`), a table of key hash, key, expiry and value made by the engine
 * (`SqlStore`), a MongoDB collection over libmongoc and libbson opened at run time (`MongoStore`); loop-backed
 * engines on the connection's loop (`HttpCore`: WebDAV-style GET, PUT and DELETE with the expiry on the object's
 * first line, S3 path-style with Signature Version 4 (`Signer`) and the expiry in "x-amz-meta-expire", one
 * connection at a time; credentials only to an https peer verified for its host name; keys with "." or ".."
 * segments or empty segments refused); Couchbase reports that its library is missing (`FailedCore`). Expired
 * entries read as not found; the HTTP and S3 engines remove an object that a read found expired.
 *
 * It links: browse, sql, dynamic (libmongoc, libbson), openssl, dns, foundation_toolbox, foundation_event.
 */
#include <memory>
#include <string>
#include <sys/types.h>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::NoSql
{

class Monitor;
namespace Detail
{
class Core;
}

class Connection
{
public:
    /**
     * Starts connecting at once; the monitor hears onConnected or onError later, on
     * `loop`. Throws std::runtime_error "invalid nosql address: " + the address without
     * its password when the address has no known form. Keeps one watcher on the loop
     * until it is destroyed: a caller that must not be kept running by it drops its loop
     * reference (ev_unref) and takes it back (ev_ref) before destroying the connection.
     */
    Connection(Event::Loop *loop, const std::string &address, Monitor *monitor);
    /// Files and directories the store makes belong to uid and gid (-1 keeps that part).
    Connection(Event::Loop *loop, const std::string &address, uid_t uid, gid_t gid, Monitor *monitor);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    /// Operations still queued are answered with their "not" callbacks.
    virtual ~Connection();

    /// True while a thread-backed engine has operations queued or running; the
    /// loop-backed engines (HTTP, S3, Couchbase) never report busy.
    bool busy() const;

    /// The address without the password of its user-info.
    static std::string safe(const std::string &address);

    Event::Loop *loop() const { return _loop; }
    const std::shared_ptr<Detail::Core> &core() const { return _core; }

private:
    Event::Loop *_loop;
    std::shared_ptr<Detail::Core> _core;
};

} // namespace Norvander::NoSql
