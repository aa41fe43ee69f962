/*
 * Takes fetch, store and remove requests from the callers' threads and carries them out on the
 * owning loop. A request becomes an operation in `_queue`, which `_mutex` guards; `_wakeup` then
 * brings the loop to onSynchronize(), which empties the queue and executes the operations in
 * order.
 */
#include "storage/safeclient.h"

#include "config/storage.h"
#include "foundation/event/loop.h"
#include "storage/connection.h"
#include "storage/operation.h"

#include <ev.h>

namespace Storage
{

SafeClient::SafeClient(Norvander::Event::Loop *loop, Connection *connection)
    : Client(loop, connection), _wakeup(loop, this)
{
    // The wake-up watcher alone must not keep the loop running. The destructor gives this
    // reference back before it stops the watcher.
    ev_unref(loop->loop());
}

SafeClient::~SafeClient()
{
    {
        std::lock_guard lock(_mutex);
        _queue.clear();
    }
    ev_ref(loop()->loop());
    _wakeup.stop();
}

bool SafeClient::fetch(const char *key, FetchHandler *handler)
{
    if (empty()) return false;
    const Config::Storage &config = connection()->config();
    return queue(std::make_unique<FetchOperation>(this, key, handler, config.timeout(), config.reschedule()));
}

bool SafeClient::store(std::string_view data, long ttl, StoreHandler *handler)
{
    if (empty()) return false;
    return queue(std::make_unique<SetOperation>(data, ttl, handler));
}

bool SafeClient::remove(const char *key)
{
    if (empty()) return false;
    return queue(std::make_unique<RemoveOperation>(key));
}

bool SafeClient::queue(std::unique_ptr<Operation> operation)
{
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(operation));
    _wakeup.synchronize();
    return true;
}

void SafeClient::onSynchronize()
{
    std::vector<std::unique_ptr<Operation>> operations;
    {
        std::lock_guard lock(_mutex);
        // Executing happens outside the lock, since a handler may queue again and `_mutex` is not
        // recursive.
        operations.swap(_queue);
    }
    for (auto &operation : operations)
        operation.release()->execute(choose());
}

} // namespace Storage
