#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "storage/client.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Storage
{

class Operation;

/**
 * The client for callers on any thread: `fetch`, `store` and `remove` queue the
 * operation under a mutex and wake the owning loop, where it is executed and
 * where every handler is called (not on the caller's thread). A store's data
 * is not copied: the caller keeps it until its handler has been called.
 * Handlers may queue new operations from inside their callbacks.
 *
 * Made and destroyed like `Client`, on the owning loop's thread; nobody may call
 * it any more once its destruction has begun. Destroying it frees the
 * operations still queued without calling their handlers.
 */
class SafeClient : public Client, private Norvander::Event::SyncHandler
{
public:
    SafeClient(Norvander::Event::Loop *loop, Connection *connection);
    ~SafeClient() override;

    /// Any thread. The time-out counts from the hand-over to the owning loop.
    bool fetch(const char *key, FetchHandler *handler) override;
    /// Any thread.
    bool store(std::string_view data, long ttl, StoreHandler *handler) override;
    /// Any thread.
    bool remove(const char *key) override;

private:
    /// The owning loop: executes the queue in order.
    void onSynchronize() override;
    bool queue(std::unique_ptr<Operation> operation);

    Norvander::Event::SyncWatcher _wakeup;
    std::vector<std::unique_ptr<Operation>> _queue;
    std::mutex _mutex;
};

} // namespace Storage
