/*
 * Issues key operations to a connection's core and routes the answers back to their handlers. Each
 * operation gets an id, under which its handler waits until the answer comes through the inbox.
 * Answers are queued locally and handed out one at a time, so that a handler may delete the
 * reference in the middle of a delivery.
 */
#include "nosql/reference.h"

#include "nosql/connection.h"
#include "nosql/core.h"
#include "nosql/handler.h"

#include "foundation/event/loop.h"

#include <ev.h>

#include <cmath>

namespace Norvander::NoSql
{

Reference::Reference(Event::Loop *loop, Connection *connection)
    : _loop(loop), _core(connection->core()), _inbox(std::make_shared<Detail::Inbox>(loop, this))
{
}

Reference::~Reference()
{
    // Non-null while deliver() is on the stack, which means a handler is deleting this reference;
    // the flag lives in that frame.
    if (_alive != nullptr) *_alive = false;
    if (_core->threaded())
    {
        _inbox->wait();
        // Appended behind answers a cut-short delivery left in the queue, so those are still
        // handed out, and in order.
        for (Detail::Answer &answer : _inbox->take())
            _arrived.push_back(std::move(answer));
        _inbox->detach();
        // handlers may not delete the reference again from here
        while (!_arrived.empty())
        {
            Detail::Answer answer = std::move(_arrived.front());
            _arrived.erase(_arrived.begin());
            dispatch(answer);
        }
        return;
    }
    _inbox->detach();
}

void Reference::get(const std::string &key, Handler *handler)
{
    issue(Detail::getting, key, {}, 0, handler);
}

void Reference::set(const std::string &key, const char *data, size_t size, long ttl, Handler *handler)
{
    // Rounding up keeps the lifetime from falling short of the ttl: at 1000.2 with a ttl of 60 the
    // expiry is 1061. A result of 0 stands for no expiry.
    int64_t expiry = ttl > 0 ? static_cast<int64_t>(std::ceil(ev_now(_loop->loop()))) + ttl : 0;
    issue(Detail::setting, key, std::string(data, size), expiry, handler);
}

void Reference::remove(const std::string &key, Handler *handler)
{
    issue(Detail::removing, key, {}, 0, handler);
}

void Reference::cancel(Handler *handler)
{
    // The entries stay with a null handler, so the late answer is still matched and then dropped.
    for (auto &pending : _pending)
        if (pending.second == handler) pending.second = nullptr;
}

void Reference::issue(int kind, const std::string &key, std::string &&value, int64_t expiry, Handler *handler)
{
    uint64_t id = ++_next;
    // Handler and inbox are prepared before the submission, as a threaded engine works on the
    // request concurrently.
    _pending.emplace(id, handler);
    _inbox->expect();
    _core->submit(Detail::Request{id, kind, key, std::move(value), expiry, _inbox});
}

void Reference::deliver()
{
    bool alive = true;
    _alive = &alive;
    for (Detail::Answer &answer : _inbox->take())
        _arrived.push_back(std::move(answer));
    while (!_arrived.empty())
    {
        // Moved out and removed from the queue before the callback: the key stays valid if the
        // handler deletes this reference, and the destructor does not deliver the same answer
        // again.
        Detail::Answer answer = std::move(_arrived.front());
        _arrived.erase(_arrived.begin());
        dispatch(answer);
        // No member may be touched from here on, not even to reset the flag pointer.
        if (!alive) return;
    }
    _alive = nullptr;
}

void Reference::dispatch(Detail::Answer &answer)
{
    auto found = _pending.find(answer.id);
    if (found == _pending.end()) return;
    Handler *handler = found->second;
    // Erased before the callback, which may issue new operations or destroy the map.
    _pending.erase(found);
    if (handler == nullptr) return;
    switch (answer.kind)
    {
    case Detail::getting:
        if (answer.ok)
            handler->onFound(this, answer.key, std::move(answer.value));
        else
            handler->onNotFound(this, answer.key);
        break;
    case Detail::setting:
        if (answer.ok)
            handler->onStored(this, answer.key);
        else
            handler->onNotStored(this, answer.key);
        break;
    // Removal is the one other kind issued here.
    default:
        if (answer.ok)
            handler->onRemoved(this, answer.key);
        else
            handler->onNotRemoved(this, answer.key);
    }
}

} // namespace Norvander::NoSql
