/*
 * Connects the HTTP client's cache interface to a key-value store. A load or store creates a
 * handler object that waits for the store's answer, deletes itself and then informs the caller's
 * fetcher or storer. Connection errors go to the parent instead.
 */
#include "pliantdoc/cache.h"

#include "foundation/event/loop.h"
#include "nosql/connection.h"
#include "nosql/reference.h"
#include "pliantdoc/parent.h"

#include <ev.h>

#include <algorithm>

namespace Pliantdoc
{

Cache::Cache(Norvander::Event::Loop *mainLoop, Norvander::Event::Loop *loop, const std::string &address, long ttl,
             Parent *parent)
    : _mainLoop(mainLoop), _connection(std::make_unique<Norvander::NoSql::Connection>(mainLoop, address, this)),
      _reference(std::make_unique<Norvander::NoSql::Reference>(loop, _connection.get())), _ttl(ttl), _parent(parent)
{
    // the cache must not keep the main loop running at shutdown
    ev_unref(mainLoop->loop());
}

Cache::~Cache()
{
    // The reference was made from the connection, so it goes first; ev_ref then takes back the
    // constructor's ev_unref.
    _reference.reset();
    ev_ref(_mainLoop->loop());
    _connection.reset();
}

Norvander::Browse::Operation *Cache::load(const std::string &key, Fetcher *fetcher)
{
    auto *operation = new FetchOperation(_reference.get(), fetcher);
    _reference->get(key, operation);
    // Valid for abort() only until the answer arrives, since the operation then deletes itself.
    return operation;
}

void Cache::store(const std::string &key, const char *data, size_t size, long expire, Storer *storer)
{
    // With a ttl of 3600, an expire of 600 gives 600, while 7200 and -1 both give 3600; an expire
    // of 0 becomes 1 below.
    long lifetime = expire < 0 ? _ttl : std::min(expire, _ttl);
    // the store keeps an entry of lifetime 0 or less for ever
    lifetime = std::max(lifetime, 1L);
    _reference->set(key, data, size, lifetime, new StoreOperation(storer));
}

void Cache::onConnected(Norvander::NoSql::Connection *connection)
{
    (void)connection;
}

void Cache::onError(Norvander::NoSql::Connection *connection, const char *message)
{
    (void)connection;
    _parent->onError(this, message);
}

void FetchOperation::onFound(Norvander::NoSql::Reference *reference, const std::string &key, std::string &&value)
{
    (void)reference;
    // Copied out because the members are gone after the delete.
    Norvander::Browse::Cache::Fetcher *fetcher = _fetcher;
    delete this;
    fetcher->onFound(key, value.data(), value.size());
}

void FetchOperation::onNotFound(Norvander::NoSql::Reference *reference, const std::string &key)
{
    (void)reference;
    Norvander::Browse::Cache::Fetcher *fetcher = _fetcher;
    delete this;
    fetcher->onNotFound(key);
}

void FetchOperation::abort()
{
    // Cancelled first, while the handler still exists; the fetcher is not called from here.
    _reference->cancel(this);
    delete this;
}

void StoreOperation::onStored(Norvander::NoSql::Reference *reference, const std::string &key)
{
    (void)reference;
    Norvander::Browse::Cache::Storer *storer = _storer;
    delete this;
    storer->onStored(key);
}

void StoreOperation::onNotStored(Norvander::NoSql::Reference *reference, const std::string &key)
{
    onStored(reference, key);
}

} // namespace Pliantdoc
