#pragma once
#include "browse/downloader.h"
#include "browse/handler.h"
#include "nosql/handler.h"
#include "nosql/monitor.h"

#include <memory>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::NoSql
{
class Connection;
class Reference;
} // namespace Norvander::NoSql

namespace Pliantdoc
{

class Parent;

/**
 * The document client's response cache in the key-value store. The connection
 * lives on the main loop (its monitor reports there, to the parent); every load
 * and store runs through a reference on the document thread's loop. Made and
 * destroyed by the Thread while the document thread is not running.
 */
class Cache : public Norvander::Browse::Cache, public Norvander::NoSql::Monitor
{
public:
    /// Throws the store's exception for an address it does not know.
    Cache(Norvander::Event::Loop *mainLoop, Norvander::Event::Loop *loop, const std::string &address, long ttl,
          Parent *parent);
    ~Cache() override;

    Norvander::Browse::Operation *load(const std::string &key, Fetcher *fetcher) override;
    /// Kept for the smaller of the response's lifetime and the configured one; the configured one without the first.
    void store(const std::string &key, const char *data, size_t size, long expire, Storer *storer) override;

    void onConnected(Norvander::NoSql::Connection *connection) override;
    void onError(Norvander::NoSql::Connection *connection, const char *message) override;

private:
    Norvander::Event::Loop *_mainLoop;
    std::unique_ptr<Norvander::NoSql::Connection> _connection;
    std::unique_ptr<Norvander::NoSql::Reference> _reference;
    long _ttl;
    Parent *_parent;
};

/// One pending lookup; a failed lookup counts as not found.
class FetchOperation : public Norvander::NoSql::Handler, public Norvander::Browse::Operation
{
public:
    FetchOperation(Norvander::NoSql::Reference *reference, Norvander::Browse::Cache::Fetcher *fetcher)
        : _reference(reference), _fetcher(fetcher)
    {
    }
    void onFound(Norvander::NoSql::Reference *reference, const std::string &key, std::string &&value) override;
    void onNotFound(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void abort() override;

private:
    Norvander::NoSql::Reference *_reference;
    Norvander::Browse::Cache::Fetcher *_fetcher;
};

/// One pending store; the client hears that it is over, stored or not.
class StoreOperation : public Norvander::NoSql::Handler
{
public:
    explicit StoreOperation(Norvander::Browse::Cache::Storer *storer) : _storer(storer) {}
    void onStored(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onNotStored(Norvander::NoSql::Reference *reference, const std::string &key) override;

private:
    Norvander::Browse::Cache::Storer *_storer;
};

} // namespace Pliantdoc
