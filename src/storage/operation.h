#pragma once
// The operations of the message-store clients, each one heap object: queued by a
// SafeClient on any thread, executed on the client's loop.
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "nosql/handler.h"

#include <string>
#include <string_view>

namespace Storage
{

class Client;
class FetchHandler;
class StoreHandler;

class Operation
{
public:
    /// The client's loop: issues the operation on the reference. A set or remove
    /// frees itself here; a fetch lives on until the store answers.
    virtual void execute(Norvander::NoSql::Reference *reference) = 0;
    virtual ~Operation() = default;

    /// A new unique key set to every byte of `data`.
    static void store(Norvander::NoSql::Reference *reference, std::string_view data, long ttl, StoreHandler *handler);
};

class SetOperation final : public Operation
{
public:
    /// The data is not copied.
    SetOperation(std::string_view data, long ttl, StoreHandler *handler) : _data(data), _ttl(ttl), _handler(handler) {}
    void execute(Norvander::NoSql::Reference *reference) override;

private:
    std::string_view _data;
    long _ttl;
    StoreHandler *_handler;
};

class RemoveOperation final : public Operation
{
public:
    explicit RemoveOperation(const char *key) : _key(key) {}
    void execute(Norvander::NoSql::Reference *reference) override;

private:
    std::string _key;
};

/**
 * One fetch: owns itself from `execute` until the store answers. The time-out
 * tells the requester to try again later and forgets it; the store's late
 * answer then only frees the operation.
 */
class FetchOperation final : public Norvander::NoSql::Handler, public Operation, private Norvander::Event::TimerHandler
{
public:
    /// A null key is taken as empty; `timeout` and `reschedule` are seconds.
    FetchOperation(Client *client, const char *key, FetchHandler *handler, long timeout, long reschedule);
    ~FetchOperation() override;

    void onFound(Norvander::NoSql::Reference *reference, const std::string &key, std::string &&value) override;
    void onNotFound(Norvander::NoSql::Reference *reference, const std::string &key) override;
    /// An empty key is answered like the client answers it, without asking the store.
    void execute(Norvander::NoSql::Reference *reference) override;

private:
    friend class Client;

    void onExpired() override;

    Client *_client;
    std::string _key;
    Norvander::Event::TimerWatcher _timeout;
    FetchHandler *_handler;
    long _seconds;
    long _reschedule;
    /// The client's list of fetches in flight.
    FetchOperation *_previous = nullptr;
    FetchOperation *_next = nullptr;
    bool _attached = false;
};

} // namespace Storage
