/*
 * Spreads fetches, stores and removals over one reference per connection. `fetch` hands its work
 * to a `FetchOperation`, which links itself into the list at `_first` through `attach` and leaves
 * it through `detach` once answered; what is still linked when the client dies is freed by the
 * destructor. A fetch without a key skips the store and waits in `_waiting` for a zero-delay
 * timer, so its handler too is called from the loop.
 */
#include "storage/client.h"

#include "config/storage.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "nosql/connection.h"
#include "nosql/reference.h"
#include "storage/connection.h"
#include "storage/fetchhandler.h"
#include "storage/operation.h"

#include <ev.h>

namespace Storage
{

Client::Client(Norvander::Event::Loop *loop, Connection *connection) : _loop(loop), _connection(connection)
{
    // Leaves `_references` empty, which is what `empty()` tests, so fetch, store and remove all
    // return false.
    if (connection == nullptr) return;
    _references.reserve(connection->connections().size());
    for (const auto &target : connection->connections())
    {
        _references.push_back(std::make_unique<Norvander::NoSql::Reference>(loop, target.get()));
        ev_unref(loop->loop());
    }
}

Client::~Client()
{
    // Out of the member first, so that what a delivering reference calls finds no store.
    auto references = std::move(_references);
    // A moved-from vector has no guaranteed content; clearing it makes `empty()` true for handlers
    // called during the teardown below.
    _references.clear();
    for (auto &reference : references)
    {
        ev_ref(_loop->loop());
        reference.reset();
    }
    // what the loop-backed engines dropped is never answered
    while (_first != nullptr)
        delete _first;
    _timer.reset();
    _waiting.clear();
}

bool Client::fetch(const char *key, FetchHandler *handler)
{
    if (empty()) return false;
    if (key == nullptr || *key == '\0')
    {
        later(handler);
        return true;
    }
    const Config::Storage &config = _connection->config();
    (new FetchOperation(this, key, handler, config.timeout(), config.reschedule()))->execute(choose());
    return true;
}

bool Client::store(std::string_view data, long ttl, StoreHandler *handler)
{
    if (empty()) return false;
    Operation::store(choose(), data, ttl, handler);
    return true;
}

bool Client::remove(const char *key)
{
    if (empty()) return false;
    choose()->remove(key);
    return true;
}

Norvander::NoSql::Reference *Client::choose()
{
    const auto &connections = _connection->connections();
    const size_t count = _references.size();
    // The counter is raised first: with three references the first call starts at 1, then tries 2
    // and 0 if that one is busy. When all are busy it falls back to 1, so work is queued there
    // rather than refused.
    const size_t start = static_cast<size_t>(++_counter % count);
    if (count == 1 || !connections[start]->busy()) return _references[start].get();
    for (size_t tried = 1; tried < count; ++tried)
    {
        const size_t position = (start + tried) % count;
        if (!connections[position]->busy()) return _references[position].get();
    }
    return _references[start].get();
}

void Client::later(FetchHandler *handler)
{
    // Converted here because `TimerHandler` is a private base, which `make_unique` could not
    // convert to. Empty-key fetches made before the timer fires share it.
    Norvander::Event::TimerHandler *self = this;
    if (!_timer) _timer = std::make_unique<Norvander::Event::TimerWatcher>(_loop, 0.0, 0.0, self);
    _waiting.push_back(handler);
}

void Client::onExpired()
{
    _timer.reset();
    // taken whole: a handler that asks again with an empty key arms a new timer
    std::vector<FetchHandler *> waiting = std::move(_waiting);
    _waiting.clear();
    // Only the local list is touched from here on, so the loop itself survives a handler that
    // destroys the client.
    for (FetchHandler *handler : waiting)
        handler->onError("key is empty");
}

void Client::attach(FetchOperation *operation)
{
    operation->_next = _first;
    if (_first != nullptr) _first->_previous = operation;
    _first = operation;
    operation->_attached = true;
    ++_fetching;
}

// Also reached from the destructor of an operation still attached, which is how the `delete
// _first` loop in `~Client` moves on to the next one.
void Client::detach(FetchOperation *operation)
{
    if (!operation->_attached) return;
    if (operation->_previous != nullptr)
        operation->_previous->_next = operation->_next;
    else
        _first = operation->_next;
    if (operation->_next != nullptr) operation->_next->_previous = operation->_previous;
    operation->_previous = operation->_next = nullptr;
    operation->_attached = false;
    --_fetching;
}

} // namespace Storage
