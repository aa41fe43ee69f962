#pragma once
#include "foundation/event/handler.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Norvander::Event
{
class Loop;
class TimerWatcher;
} // namespace Norvander::Event

namespace Norvander::NoSql
{
class Reference;
}

namespace Storage
{

class Connection;
class FetchHandler;
class FetchOperation;
class StoreHandler;

/**
 * A handle on the message store for one loop: one key-value reference per
 * connection, all on that loop. Made, used and destroyed on the loop's thread
 * (or while no thread runs the loop); every handler is called there, on a
 * later loop pass, never from inside the call that started the operation.
 *
 * Destroying the client drops what is still waiting without calling anybody,
 * except that a thread-backed engine first delivers the answers it still owes
 * (the key-value library's rule), so a fetch may be answered from inside the
 * destructor; operations started from there are refused.
 */
class Client : private Norvander::Event::TimerHandler
{
public:
    /// A null connection is a client without a store.
    Client(Norvander::Event::Loop *loop, Connection *connection);
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    virtual ~Client();

    /**
     * Fetches the body stored under `key`. Exactly one handler call follows:
     * `onFetched`, `onError` (key missing, or null or empty) or `onReschedule`
     * when the store did not answer within "storage-timeout" seconds; after
     * that the requester hears nothing more of this fetch and may be destroyed.
     * The handler must live until then. False without a store.
     */
    virtual bool fetch(const char *key, FetchHandler *handler);
    /**
     * Keeps every byte of `data`, NULs too, for `ttl` seconds (0: no expiry)
     * under a new unique key, reported by `onStored`. The data must stay valid
     * until the handler is called. False without a store.
     */
    virtual bool store(std::string_view data, long ttl, StoreHandler *handler);
    /// Removes the key (not null); nobody is told how it went. False without a store.
    virtual bool remove(const char *key);

    Norvander::Event::Loop *loop() const { return _loop; }
    /// Fetches that wait for the store's answer, also those already timed out.
    size_t fetching() const { return _fetching; }

protected:
    /// The reference whose turn it is, passing over busy connections; there must be one.
    Norvander::NoSql::Reference *choose();
    bool empty() const { return _references.empty(); }
    Connection *connection() const { return _connection; }

private:
    friend class FetchOperation;

    /// The handler is told "key is empty" on the next loop pass.
    void later(FetchHandler *handler);
    void onExpired() override;

    void attach(FetchOperation *operation);
    void detach(FetchOperation *operation);

    std::vector<std::unique_ptr<Norvander::NoSql::Reference>> _references;
    uint64_t _counter = 0;
    Norvander::Event::Loop *_loop;
    Connection *_connection;
    std::vector<FetchHandler *> _waiting;
    std::unique_ptr<Norvander::Event::TimerWatcher> _timer;
    /// The fetches in flight, so that those the library drops are freed with the client.
    FetchOperation *_first = nullptr;
    size_t _fetching = 0;
};

} // namespace Storage
