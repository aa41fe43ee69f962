#include "rabbitmq/publisher.h"

#include "amqp/deferredrecall.h"
#include "amqp/flags.h"
#include "amqp/message.h"
#include "config/email.h"
#include "config/rabbit.h"
#include "config/storage.h"
#include "dns/resolver/ip.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "log/attempts.h"
#include "log/received.h"
#include "rabbitmq/localaddress.h"
#include "rabbitmq/locks.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/statistics.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/watchers.h"
#include "status/base/tags.h"
#include "storage/connection.h"

#include <ev.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace RabbitMQ
{

namespace
{
/// No reply-to.
const std::string none;
} // namespace

Publisher::Publisher(RabbitMQ::Parent *parent, const Outboxes &outboxes, Statistics *statistics, Watchers &watchers,
                     Storage::Connection *storage, Log::Attempts *attempts, Log::Received *received,
                     const Config::Rabbit &rabbit, const Config::Temporary &temporary, const Config::Email &email,
                     const std::shared_ptr<const Rewrites::Settings> &rewrites)
    : Base(parent, rabbit, email), _storage(storage), _store(&_loop, storage), _outboxes(outboxes),
      _statistics(statistics), _temporary(temporary), _watchers(watchers), _properties(rabbit, temporary),
      _attempts(attempts), _received(received), _rewrites(rewrites), _monitor(this, &watchers)
{
    // Before the thread exists, so that nothing of the channel is shared. Started
    // here, not only in run(): a hand-over before the thread reaches its loop
    // then still wakes it.
    // returns that no publication takes as its own
    _reliable.onBounced([this](const AMQP::Message &message, int16_t code, const std::string &text)
                        { onBounced(message, code, text); });
    _monitor.start(&_loop);
    {
        std::lock_guard lock(_mutex);
        _wakeup.start(_loop.loop());
    }
    _thread = std::thread(
        [this]()
        {
            _self = std::this_thread::get_id();
            run();
        });
    Norvander::Toolbox::ThreadProperties(_thread).setName("publisher");
}

Publisher::~Publisher()
{
    stop();
    abandon();
    // What still lives of the temporary queues waited for this (never started, or
    // failed); the broker queues keep their messages.
    std::vector<TempQueue *> queues;
    {
        std::lock_guard lock(_mutex);
        queues.swap(_newqueues);
    }
    queues.insert(queues.end(), _tempqueues.begin(), _tempqueues.end());
    _tempqueues.clear();
    for (auto *queue : queues)
        delete queue;
    _monitor.stop();
}

double Publisher::grace = 3.0;
double Publisher::patience = 10.0;

void Publisher::ask()
{
    if (!_thread.joinable() || _asked) return;
    _asked = true;
    std::lock_guard lock(_mutex);
    ++_pending;
    _wakeup.synchronize();
}

void Publisher::end()
{
    _ending = true;
    std::lock_guard lock(_mutex);
    _wakeup.synchronize();
}

void Publisher::stop()
{
    if (!_thread.joinable()) return;
    ask();
    _thread.join();

    // The thread is gone: what it never took, and what its connection lost without
    // a word, is failed here, so that every caller hears of its publication.
    std::vector<ExtOperation *> left;
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        left.swap(_operations);
    }
    for (auto *operation : left)
        operation->fail();
    if (_reliable.unacknowledged() > 0)
    {
        _reliable.onError([](const char *) {});
        _reliable.reportError("publisher stopped");
    }
}

void Publisher::abandon()
{
    std::vector<TempQueue *> queues;
    {
        std::lock_guard lock(_mutex);
        queues = _newqueues;
    }
    queues.insert(queues.end(), _tempqueues.begin(), _tempqueues.end());
    for (auto *queue : queues)
        queue->abandon();
}

bool Publisher::schedule(ExtOperation *operation)
{
    {
        std::lock_guard lock(_mutex);
        if (!_closed)
        {
            _operations.push_back(operation);
            ++_pending;
            // under the lock: the wake-up is stopped only under it
            _wakeup.synchronize();
            return true;
        }
    }
    operation->fail();
    return true;
}

bool Publisher::store(ExtOperation *operation, const Norvander::JSON::Value &text, long ttl)
{
    if (_storage == nullptr) return false;
    const char *data = text.c_str();
    if (data == nullptr) return false;
    // by its length: a message may hold a NUL (a spool file), which must not end the stored copy
    return _store.store(std::string_view(data, text.size()), ttl + _storage->config().ttl(), operation);
}

void Publisher::unstore(const char *key)
{
    _store.remove(key);
}

bool Publisher::storing(bool incoming) const
{
    if (_storage == nullptr) return false;
    const Config::Storage &config = _storage->config();
    return incoming ? config.storeIncoming() : config.storeOutgoing();
}

bool Publisher::publish(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                        const std::string &exchange, const char *routingkey, const std::string &replyto, int flags,
                        Caller *caller, bool requeue, const char *kind, bool expiring)
{
    if (parent == this) ++_inflight;
    auto *operation = new PublishOperation(parent, message, &_reliable, *_rabbit, exchange, routingkey, replyto, flags,
                                           caller, requeue);
    if (kind != nullptr) operation->returnable(kind, _rabbit->outbox());
    if (expiring) operation->expiring();
    if (message->content().type() != fjson_type_null && storing(false))
    {
        auto lifetime = static_cast<long>(message->deadline - message->consumed);
        if (store(operation, message->content(), lifetime)) return true;
    }
    return schedule(operation);
}

bool Publisher::publish(const Norvander::JSON::Value &json, const char *routingkey, Caller *caller, const char *kind)
{
    ++_inflight;
    auto *operation =
        new PublishOperation(this, json, &_reliable, *_rabbit, _rabbit->exchange(), routingkey, none, 0, caller);
    if (kind != nullptr) operation->returnable(kind, _rabbit->dsn());
    auto mime = json["mime"];
    if (mime.type() != fjson_type_null && storing(true) && store(operation, mime, _email->maxDeliverTime()))
        return true;
    return schedule(operation);
}

bool Publisher::toOutbox(const std::shared_ptr<Email::Message> &message, bool attempted, long delay, Caller *caller)
{
    if (message->origin().gone())
    {
        // the broker gives the message out again: a copy in the delayed queues would be a second one
        message->processed = false;
        return false;
    }
    if (_statistics != nullptr && message->recipient.valid())
    {
        auto due = static_cast<long>(std::floor(ev_time())) + _outboxes.delay(delay);
        _statistics->add(message->recipient.domain(), Status::Tags(message->record.value()["tags"]), due);
    }
    // Without a retries key anywhere, an attempted message waits in the delayed queues like a new one.
    // Returnable: a queue whose node is away routes nothing, and the broker confirms what it drops unless it may
    // return it; a returned record keeps its delivery instead of being acknowledged as done.
    const char *retries = attempted ? message->routingkeys.retries() : nullptr;
    if (retries != nullptr)
        return publish(this, message, _rabbit->exchange(), retries, none, 0, caller, true, "outbox");
    return publish(this, message, _outboxes.exchange(delay), _outboxes.routingkey(delay).c_str(),
                   _outboxes.replyto(delay), 0, caller, true, "outbox");
}

bool Publisher::toSuccess(const std::shared_ptr<Email::Message> &message, Caller *caller)
{
    return toFeedback(message->routingkeys.success(), message, caller, "success", _rabbit->success());
}

bool Publisher::toFailures(const std::shared_ptr<Email::Message> &message, Caller *caller)
{
    return toFeedback(message->routingkeys.failure(), message, caller, "failure", _rabbit->failure());
}

bool Publisher::toFeedback(const char *routingkey, const std::shared_ptr<Email::Message> &message, Caller *caller,
                           const char *kind, const std::string &configured)
{
    bool keep = message->keepmime();
    if (routingkey == nullptr)
    {
        if (!keep && message->key() != nullptr) unstore(message->key());
        // no result queue: nothing more to wait for at the broker
        message->settle();
        toLog(message);
        return false;
    }
    ++_inflight;
    // A result that the broker never confirmed leaves its delivery to come back (requeue), and with it the body it
    // names in the store: the stored copy goes only once the result is safe.
    auto *operation = new PublishOperation(this, message, &_reliable, *_rabbit, _rabbit->exchange(), routingkey, none,
                                           0, caller, true);
    // a result that no queue takes must not vanish without a word
    operation->returnable(kind, configured);
    if (!keep && message->key() != nullptr)
        operation->confirmed([this, key = std::string(message->key())] { unstore(key.c_str()); });
    if (keep && message->content().type() != fjson_type_null &&
        store(operation, message->content(), static_cast<long>(message->deadline - message->consumed)))
        return true;
    if (!keep) operation->cleanup(true);
    return schedule(operation);
}

void Publisher::toTemporary(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                            const std::string &routingkey, Caller *caller)
{
    publish(parent, message, _temporary.exchange(), routingkey.c_str(), none, AMQP::mandatory, caller, true, "outbox",
            true);
}

bool Publisher::toInbox(const Norvander::JSON::Value &json, Caller *caller)
{
    if (_rabbit->inbox().empty()) return false;
    return publish(json, _rabbit->inbox().c_str(), caller);
}

bool Publisher::toLocal(const std::string &routingkey, const Norvander::JSON::Value &json, Caller *caller)
{
    const std::string &key = routingkey.empty() ? _rabbit->local() : routingkey;
    if (key.empty()) return false;
    return publish(json, key.c_str(), caller);
}

bool Publisher::toRefused(const Norvander::JSON::Value &json, Caller *caller)
{
    if (_rabbit->refused().empty()) return false;
    return publish(json, _rabbit->refused().c_str(), caller);
}

bool Publisher::toReports(const Norvander::JSON::Value &json, Caller *caller)
{
    if (_rabbit->reports().empty()) return false;
    return publish(json, _rabbit->reports().c_str(), caller);
}

bool Publisher::toDeliveryStatusNotifications(const char *routingkey, const Norvander::JSON::Value &json,
                                              Caller *caller)
{
    if (routingkey == nullptr || *routingkey == '\0') return toDeliveryStatusNotifications(json, caller);
    return publish(json, routingkey, caller, "dsn");
}

bool Publisher::toDeliveryStatusNotifications(const Norvander::JSON::Value &json, Caller *caller)
{
    if (_rabbit->dsn().empty())
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "[RabbitMQ] Delivery status notification not published: rabbitmq-dsn is empty" << std::endl;
        return false;
    }
    return publish(json, _rabbit->dsn().c_str(), caller, "dsn");
}

bool Publisher::hasRefused() const
{
    return !_rabbit->refused().empty();
}

bool Publisher::hasReports() const
{
    return !_rabbit->reports().empty();
}

void Publisher::toLog(const std::shared_ptr<const Email::Message> &message)
{
    if (_attempts != nullptr) _attempts->append(message);
}

void Publisher::toLog(const Norvander::JSON::Value &json)
{
    if (_received != nullptr) _received->append(json);
}

TempQueue *Publisher::temporary(const std::string &name, RabbitMQ::Handler *handler, uint64_t qos)
{
    auto *queue = new TempQueue(this, _hub, handler, _watchers, *_rabbit, _temporary, *_email, name, _properties, qos);
    std::lock_guard lock(_mutex);
    // after the thread's end the queue waits, unstarted, for the destructor
    _newqueues.push_back(queue);
    ++_pending;
    _wakeup.synchronize();
    return queue;
}

void Publisher::flush(const std::string &name, std::unique_ptr<AMQP::TcpChannel> channel)
{
    ++_inflight;
    try
    {
        auto *operation = new FlushOperation(this, &_loop, &_connection, std::move(channel), *_rabbit,
                                             _temporary.durable(), _properties, name);
        _flushes[name] = operation;
        if (_ended) operation->end();
    }
    catch (const std::exception &)
    {
        // Its completion was counted as it failed; the broker queue empties itself through its
        // lifetimes, and the name is free again.
        onFlushed(name);
    }
}

void Publisher::onFlushed(const std::string &name)
{
    _flushes.erase(name);
    Locks::instance().leave(name);
}

void Publisher::onTempQueueRemoved(TempQueue *queue)
{
    _tempqueues.erase(queue);
    if (_stopping && onThread() && idle()) close();
}

bool Publisher::idle() const
{
    if (_inflight.load() != 0) return false;
    return std::all_of(_tempqueues.begin(), _tempqueues.end(), [](const TempQueue *queue) { return queue->inert(); });
}

void Publisher::onSynchronize()
{
    std::vector<ExtOperation *> taken;
    std::vector<TempQueue *> queues;
    uint64_t remaining;
    {
        std::lock_guard lock(_mutex);
        taken.swap(_operations);
        queues.swap(_newqueues);
        remaining = _pending -= taken.size() + queues.size();
    }
    for (auto *queue : queues)
    {
        _tempqueues.insert(queue);
        // a queue made at a stop is never declared: what is parked into it goes back at once
        if (_ended)
        {
            queue->end();
            continue;
        }
        queue->start(&_loop, &_connection);
        if (_stopping && !queue->flushing()) queue->flush();
    }
    _synchronizing = true;
    for (auto *operation : taken)
        operation->execute();
    _synchronizing = false;
    if (_ending.load() && !_ended) endParking();
    if (remaining == 0) return;
    // A stop was asked: the temporary queues end as at the program's stop, and the connection closes once the last
    // publication is settled, or at the grace, whatever is still on its way.
    if (!_stopping)
    {
        _stopping = true;
        if (!_ended) endParking();
        // copied: a flushed queue may end at once, and leave the set
        const std::vector<TempQueue *> started(_tempqueues.begin(), _tempqueues.end());
        for (auto *queue : started)
            if (!queue->flushing()) queue->flush();
        // the program's stop armed it for longer
        _grace.stop();
        if (!_closing && _connection.usable())
        {
            _grace.set(grace, 0);
            _grace.start(_loop.loop());
        }
    }
    if (idle()) close();
}

void Publisher::endParking()
{
    _ended = true;
    _ending = true;
    if (!_stopping && !_closing && _connection.usable())
    {
        _grace.set(patience, 0);
        _grace.start(_loop.loop());
    }
    // copied: each may end at once, and leave its set
    const std::vector<TempQueue *> queues(_tempqueues.begin(), _tempqueues.end());
    for (auto *queue : queues)
        if (_tempqueues.contains(queue)) queue->end();
    std::vector<std::string> names;
    for (const auto &[name, operation] : _flushes)
        names.push_back(name);
    for (const std::string &name : names)
        if (auto found = _flushes.find(name); found != _flushes.end()) found->second->end();
}

void Publisher::onOverdue()
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "[RabbitMQ] Publisher stopped waiting for the broker after the stop with " << _inflight.load()
        << " publications and flushes unsettled; the broker takes back what they held" << std::endl;
    // closing first: a flush's end completes an operation, which would close the connection gracefully
    _closing = true;
    _overdone = true;
    std::vector<ExtOperation *> left;
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
        _closed = true;
        left.swap(_operations);
    }
    std::vector<FlushOperation *> flushes;
    for (const auto &[name, operation] : _flushes)
        flushes.push_back(operation);
    for (auto *operation : flushes)
        operation->abort();
    for (auto *queue : _tempqueues)
        queue->abort();
    // the broker's answer to a close is not waited for either
    _connection.close(true);
    for (auto *operation : left)
        operation->fail();
}

void Publisher::onClosed(AMQP::TcpConnection *)
{
    _grace.stop();
}

void Publisher::onCompleted(Operation *)
{
    // Only on the thread, and not from inside a publication that onSynchronize is
    // running: the operations taken there keep their order.
    if (--_inflight != 0 || _synchronizing || !onThread()) return;
    // during a stop the last confirmation closes the connection
    if (_pending.load() != 0) onSynchronize();
}

void Publisher::close()
{
    if (_closing) return;
    _closing = true;
    _connection.close(false);
    std::vector<ExtOperation *> left;
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
        _closed = true;
        left.swap(_operations);
    }
    for (auto *operation : left)
        operation->fail();
}

void Publisher::onError(AMQP::TcpConnection *connection, const char *message)
{
    _grace.stop();
    if (!_overdone) Base::onError(connection, message);
    std::vector<ExtOperation *> left;
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        left.swap(_operations);
        _pending -= left.size();
    }
    for (auto *operation : left)
        operation->fail();
}

void Publisher::onProcessed(const std::shared_ptr<const Email::Message> &message)
{
    toLog(message);
}

void Publisher::onProcessed(const Norvander::JSON::Value &json)
{
    toLog(json);
}

void Publisher::onBounced(const AMQP::Message &message, int16_t, const std::string &)
{
    _reliable.publish(_rabbit->exchange(), _rabbit->outbox(), outbound(message), 0);
}

void Publisher::onOutdated(Watchers &watchers)
{
    uint64_t waiting;
    int64_t storage;
    {
        std::lock_guard lock(_mutex);
        waiting = _operations.size();
        storage = static_cast<int64_t>(_inflight.load()) - static_cast<int64_t>(waiting) -
                  static_cast<int64_t>(_flushes.size());
    }
    auto address = localAddress(_connection);
    if (!address) return;
    watchers.send(Events::Publisher(*address, waiting, storage));
}

} // namespace RabbitMQ

namespace Events
{

Publisher::Publisher(const std::string &address, uint64_t waiting, int64_t storage) : Message("publisher")
{
    _json.set("address", Norvander::JSON::Value(address));
    _json.set("publish", Norvander::JSON::Value(waiting));
    _json.set("storage", Norvander::JSON::Value(storage));
}

} // namespace Events
