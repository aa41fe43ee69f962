/*
 * Carries out single store operations on a reference chosen by the caller. Set and remove issue
 * their request and free themselves at once, while a fetch stays on its client's list until the
 * store answers or the client deletes it. Its timer may answer the requester earlier, after which
 * `_handler` is null and the store's answer only cleans up.
 */
#include "storage/operation.h"

#include "foundation/toolbox/uniquekey.h"
#include "global/log.h"
#include "nosql/reference.h"
#include "storage/client.h"
#include "storage/fetchhandler.h"
#include "storage/storehandler.h"

#include <memory>

namespace Storage
{

void Operation::store(Norvander::NoSql::Reference *reference, std::string_view data, long ttl, StoreHandler *handler)
{
    Norvander::Toolbox::UniqueKey key;
    reference->set(key.value(), data.data(), data.size(), ttl, handler);
}

void SetOperation::execute(Norvander::NoSql::Reference *reference)
{
    // Takes ownership of this heap object, so it is freed on return and also when the call throws.
    std::unique_ptr<SetOperation> self(this);
    store(reference, _data, _ttl, _handler);
}

void RemoveOperation::execute(Norvander::NoSql::Reference *reference)
{
    std::unique_ptr<RemoveOperation> self(this);
    reference->remove(_key);
}

FetchOperation::FetchOperation(Client *client, const char *key, FetchHandler *handler, long timeout, long reschedule)
    : _client(client), _key(key == nullptr ? "" : key), _timeout(nullptr, 0, 0, this), _handler(handler),
      _seconds(timeout), _reschedule(reschedule)
{
}

FetchOperation::~FetchOperation()
{
    // False once an answer has detached the operation; `_client` is then not touched, as the
    // handler may already have destroyed it.
    if (_attached) _client->detach(this);
}

void FetchOperation::execute(Norvander::NoSql::Reference *reference)
{
    if (_key.empty())
    {
        _client->later(_handler);
        delete this;
        return;
    }
    // On the list and timed before the store is asked, so that an answer finds both in place to
    // undo.
    _client->attach(this);
    // counted from here: the hand-over of a thread-safe fetch may have taken a while
    _timeout.set(static_cast<double>(_seconds), 0);
    _timeout.start(_client->loop()->loop());
    reference->get(_key, this);
}

void FetchOperation::onFound(Norvander::NoSql::Reference *, const std::string &, std::string &&value)
{
    // freed also when the handler throws; off the client's list first, as the
    // handler may destroy the client
    std::unique_ptr<FetchOperation> self(this);
    _client->detach(this);
    _timeout.stop();
    if (_handler != nullptr) _handler->onFetched(std::move(value));
}

void FetchOperation::onNotFound(Norvander::NoSql::Reference *, const std::string &key)
{
    std::unique_ptr<FetchOperation> self(this);
    _client->detach(this);
    _timeout.stop();
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << "failed to load " << key << " from storage";
    if (_handler != nullptr) _handler->onError("no mime data available in storage");
}

// Neither detaches nor frees the operation: the reference still holds it as handler of the pending
// `get`, so it stays attached until the answer comes or the client goes. The timer has no repeat,
// so this runs once per fetch.
void FetchOperation::onExpired()
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "timeout loading key " << _key << " from storage";
    // Cleared before the call, so a later `onFound` or `onNotFound` cannot answer the requester a
    // second time.
    FetchHandler *handler = _handler;
    _handler = nullptr;
    // last: the requester may destroy itself, or the client and with it this operation
    if (handler != nullptr) handler->onReschedule(_reschedule);
}

} // namespace Storage
