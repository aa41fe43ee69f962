/*
 * Turns channel operations into AMQP frames and matches the broker's replies to them by order
 * alone. A request sends its frame and then appends a result to a chain; a reply settles the head
 * of that chain, so results have to be chained in the order their frames leave. While a
 * synchronous request is unanswered, send collects frames in the queue, and flush releases them up
 * to the next synchronous one. Callbacks may destroy the channel, so several methods ask a Monitor
 * before they touch a member again. Once the channel fails, reportError drops the queue and fails
 * the rest of the chain.
 */
#include "amqp/channelimpl.h"
#include "amqp/basicackframe.h"
#include "amqp/basiccancelframe.h"
#include "amqp/basicconsumeframe.h"
#include "amqp/basicgetframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/basicnackframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/basicqosframe.h"
#include "amqp/basicrecoverframe.h"
#include "amqp/basicrejectframe.h"
#include "amqp/bodyframe.h"
#include "amqp/channelcloseframe.h"
#include "amqp/channelflowframe.h"
#include "amqp/channelopenframe.h"
#include "amqp/confirmselectframe.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredcancel.h"
#include "amqp/deferredconfirm.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferreddelete.h"
#include "amqp/deferredget.h"
#include "amqp/deferredqueue.h"
#include "amqp/deferredrecall.h"
#include "amqp/envelope.h"
#include "amqp/exchangebindframe.h"
#include "amqp/exchangedeclareframe.h"
#include "amqp/exchangedeleteframe.h"
#include "amqp/exchangeunbindframe.h"
#include "amqp/flags.h"
#include "amqp/queuebindframe.h"
#include "amqp/queuedeclareframe.h"
#include "amqp/queuedeleteframe.h"
#include "amqp/queuepurgeframe.h"
#include "amqp/queueunbindframe.h"
#include "amqp/transactioncommitframe.h"
#include "amqp/transactionrollbackframe.h"
#include "amqp/transactionselectframe.h"
#include <algorithm>

namespace AMQP
{

namespace
{
const char *exchangeTypeName(ExchangeType type)
{
    switch (type)
    {
    case fanout:
        return "fanout";
    case direct:
        return "direct";
    case topic:
        return "topic";
    case headers:
        return "headers";
    case consistent_hash:
        return "x-consistent-hash";
    case message_deduplication:
        return "x-message-deduplication";
    }
    return "";
}
} // namespace

ChannelImpl::~ChannelImpl()
{
    // The pointer is null once the channel was detached or has left the registry, and then there
    // is nothing to remove.
    if (_connection) _connection->remove(this);
}

bool ChannelImpl::attach(ConnectionImpl *connection)
{
    _connection = connection;
    _origin = connection;
    _originMonitor = std::make_unique<Monitor>(connection);
    // shared_from_this needs a shared_ptr that already owns the channel, so attaching cannot be
    // done from the constructor.
    _id = connection->add(shared_from_this());
    if (_id == 0)
    {
        _state = State::closed;
        _connection = nullptr;
        return false;
    }
    // Set before the send, because send refuses every frame while the state is closed.
    _state = State::connected;
    if (send(ChannelOpenFrame(_id))) return true;
    _state = State::closed;
    connection->remove(this);
    _connection = nullptr;
    return false;
}

void ChannelImpl::onError(std::function<void(const char *)> callback)
{
    _errorCallback = std::move(callback);
    if (usable() || !_errorCallback) return;
    // The old connection may be gone by now, so its pointer is used only while the monitor still
    // vouches for it.
    ConnectionImpl *origin = _originMonitor && _originMonitor->valid() ? _origin : nullptr;
    if (_state == State::closing) return _errorCallback("Channel is closing down");
    if (origin == nullptr) return _errorCallback("Channel is not linked to a connection");
    if (origin->ready()) return _errorCallback("Channel is in an error state, but the connection is valid");
    if (origin->closing()) return _errorCallback("Channel is in an error state, the AMQP connection is closing down");
    if (origin->closed()) return _errorCallback("Channel is in an error state, the AMQP connection has been closed");
    _errorCallback("Channel is in error state, something went wrong with the AMQP connection");
}

// The frame goes out first, so that the result is created already knowing whether sending failed.
Deferred &ChannelImpl::push(const Frame &frame)
{
    bool sent = send(frame);
    return push(std::make_shared<Deferred>(!sent));
}

Deferred &ChannelImpl::push(const std::shared_ptr<Deferred> &deferred)
{
    // Only an empty chain gets a new head. With A pending, pushing B leaves A as the oldest, links
    // B behind it and makes B the newest.
    if (!_oldest) _oldest = deferred;
    if (_newest) _newest->add(deferred);
    _newest = deferred;
    return *deferred;
}

Deferred &ChannelImpl::declareExchange(std::string_view name, ExchangeType type, int flags, const Table &arguments)
{
    ExchangeDeclareFrame frame(_id, name, exchangeTypeName(type), flags & passive, flags & durable, flags & autodelete,
                               flags & internal, flags & nowait, arguments);
    if (!(flags & nowait)) return push(frame);
    // the broker never answers a no-wait declaration: chained, its result would take the next request's
    // answer. It is kept aside instead and reports nothing but a failure to send.
    bool sent = send(frame);
    _unanswered = std::make_shared<Deferred>(!sent);
    return *_unanswered;
}

Deferred &ChannelImpl::bindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                                    const Table &arguments)
{
    // The frame takes the target before the source, the reverse of this method's parameters.
    return push(ExchangeBindFrame(_id, target, source, routingkey, false, arguments));
}

Deferred &ChannelImpl::unbindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                                      const Table &arguments)
{
    return push(ExchangeUnbindFrame(_id, target, source, routingkey, false, arguments));
}

Deferred &ChannelImpl::removeExchange(std::string_view name, int flags)
{
    return push(ExchangeDeleteFrame(_id, name, flags & ifunused, false));
}

DeferredQueue &ChannelImpl::declareQueue(std::string_view name, int flags, const Table &arguments)
{
    return pushTyped<DeferredQueue>(QueueDeclareFrame(_id, name, flags & passive, flags & durable, flags & exclusive,
                                                      flags & autodelete, false, arguments));
}

Deferred &ChannelImpl::bindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                                 const Table &arguments)
{
    return push(QueueBindFrame(_id, queue, exchange, routingkey, false, arguments));
}

Deferred &ChannelImpl::unbindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                                   const Table &arguments)
{
    return push(QueueUnbindFrame(_id, queue, exchange, routingkey, arguments));
}

DeferredDelete &ChannelImpl::purgeQueue(std::string_view name)
{
    return pushTyped<DeferredDelete>(QueuePurgeFrame(_id, name, false));
}

DeferredDelete &ChannelImpl::removeQueue(std::string_view name, int flags)
{
    return pushTyped<DeferredDelete>(QueueDeleteFrame(_id, name, flags & ifunused, flags & ifempty, false));
}

Deferred &ChannelImpl::setQos(uint16_t prefetchCount, bool global)
{
    return push(BasicQosFrame(_id, 0, static_cast<int16_t>(prefetchCount), global));
}

DeferredConsumer &ChannelImpl::consume(std::string_view queue, std::string_view tag, int flags, const Table &arguments)
{
    return pushTyped<DeferredConsumer>(
        BasicConsumeFrame(_id, queue, tag, flags & nolocal, flags & noack, flags & exclusive, false, arguments), this);
}

DeferredCancel &ChannelImpl::cancel(std::string_view tag)
{
    return pushTyped<DeferredCancel>(BasicCancelFrame(_id, tag, false), this);
}

DeferredGet &ChannelImpl::get(std::string_view queue, int flags)
{
    return pushTyped<DeferredGet>(BasicGetFrame(_id, queue, flags & noack), this);
}

Deferred &ChannelImpl::recover(int flags)
{
    return push(BasicRecoverFrame(_id, flags & requeue));
}

DeferredConfirm &ChannelImpl::confirmSelect()
{
    auto &result = pushTyped<DeferredConfirm>(ConfirmSelectFrame(_id, false));
    // pushTyped has just made its result the newest one, so the cast is exact. The extra reference
    // keeps the result reachable through confirm() after it has left the chain.
    _confirm = std::static_pointer_cast<DeferredConfirm>(_newest);
    return result;
}

Deferred &ChannelImpl::startTransaction()
{
    return push(TransactionSelectFrame(_id));
}
Deferred &ChannelImpl::commitTransaction()
{
    return push(TransactionCommitFrame(_id));
}
Deferred &ChannelImpl::rollbackTransaction()
{
    return push(TransactionRollbackFrame(_id));
}
Deferred &ChannelImpl::pause()
{
    return push(ChannelFlowFrame(_id, false));
}
Deferred &ChannelImpl::resume()
{
    return push(ChannelFlowFrame(_id, true));
}

Deferred &ChannelImpl::close()
{
    // nothing will ever answer a close of a closed channel, so that result is not failed either
    if (!usable()) return push(std::make_shared<Deferred>(_state == State::closing));
    auto &result = push(ChannelCloseFrame(_id, 0, "", 0, 0));
    // Changed only after the push, since send drops frames while closing. A close that had to wait
    // in the queue still leaves, because flush does not look at the state.
    if (result) _state = State::closing;
    return result;
}

DeferredRecall &ChannelImpl::recall()
{
    // Created on first use; later calls return the same object, so callbacks set on it accumulate
    // in one place.
    if (!_recall) _recall = std::make_shared<DeferredRecall>(this);
    return *_recall;
}

// Sends the method, the header and then the body in pieces. True means the frames were accepted,
// which includes frames still waiting in the queue.
bool ChannelImpl::publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope, int flags)
{
    Monitor monitor(this);
    if (!send(BasicPublishFrame(_id, exchange, routingkey, flags & mandatory, flags & immediate))) return false;
    if (!monitor.valid()) return false;
    if (!send(BasicHeaderFrame(_id, envelope))) return false;
    // An empty body is complete with its header, so no body frame follows.
    if (envelope.bodySize() == 0) return true;
    if (!monitor.valid() || _connection == nullptr) return false;
    uint64_t chunk = maxPayload();
    // a frame maximum that leaves no room for payload would never finish the body
    if (chunk == 0) return false;
    for (uint64_t offset = 0; offset < envelope.bodySize();)
    {
        // With a chunk of 4088, a body of 10000 octets leaves as 4088, 4088 and 1824.
        uint64_t size = std::min(chunk, envelope.bodySize() - offset);
        if (!send(BodyFrame(_id, envelope.body() + offset, static_cast<uint32_t>(size)))) return false;
        if (!monitor.valid()) return false;
        offset += size;
    }
    return true;
}

bool ChannelImpl::ack(uint64_t deliveryTag, int flags)
{
    return send(BasicAckFrame(_id, deliveryTag, flags & multiple));
}

bool ChannelImpl::reject(uint64_t deliveryTag, int flags)
{
    // basic.reject covers a single delivery, so rejecting several at once has to go out as
    // basic.nack.
    if (flags & multiple) return send(BasicNackFrame(_id, deliveryTag, true, flags & requeue));
    return send(BasicRejectFrame(_id, static_cast<int64_t>(deliveryTag), flags & requeue));
}

bool ChannelImpl::send(const Frame &frame)
{
    if (_state == State::closed || _connection == nullptr) return false;
    // While closing, the frame is dropped but counts as sent: a request made now is chained
    // unfailed and gets its error from reportClosed.
    if (_state == State::closing) return true;
    // A filled queue counts as waiting too, so a new frame cannot overtake older ones.
    if (waiting())
    {
        _queue.emplace_back(frame);
        return true;
    }
    bool synchronous = frame.synchronous();
    if (!_connection->send(frame)) return false;
    _synchronous = synchronous;
    return true;
}

bool ChannelImpl::send(CopiedBuffer &&frame)
{
    // Unlike the overload for frames, this one refuses a buffer while the channel is closing.
    if (_state == State::closed || _state == State::closing || _connection == nullptr) return false;
    if (waiting())
    {
        _queue.push_back(std::move(frame));
        return true;
    }
    // Read before the send, which moves the buffer away.
    bool synchronous = frame.synchronous();
    if (!_connection->send(std::move(frame))) return false;
    _synchronous = synchronous;
    return true;
}

// Called when a reply has arrived. With publish, declare, publish in the queue, the first two
// leave and the last stays until the declare is answered.
bool ChannelImpl::flush()
{
    _synchronous = false;
    Monitor monitor(this);
    while (_connection != nullptr && !_synchronous && !_queue.empty())
    {
        auto buffer = std::move(_queue.front());
        // Taken off the queue before sending, so that a nested call from a handler cannot send it
        // twice.
        _queue.pop_front();
        bool synchronous = buffer.synchronous();
        if (!_connection->send(std::move(buffer))) return false;
        // The channel is gone, so this returns without touching its members; the send itself
        // succeeded.
        if (!monitor.valid()) return true;
        _synchronous = synchronous;
    }
    return true;
}

uint32_t ChannelImpl::maxPayload() const
{
    // Without a connection the answer is 4088: a frame of 4096 octets less the 8 that AMQP framing
    // takes.
    return _connection ? _connection->maxPayload() : 4096 - 8;
}

uint64_t ChannelImpl::maxBodySize() const
{
    return _connection ? _connection->maxBodySize() : 0;
}

std::shared_ptr<DeferredConsumer> ChannelImpl::consumer(const std::string &tag) const
{
    auto iter = _consumers.find(tag);
    return iter == _consumers.end() ? nullptr : iter->second;
}

void ChannelImpl::install(const std::string &tag, const std::shared_ptr<DeferredConsumer> &consumer)
{
    // A consumer already held under the tag is replaced.
    _consumers[tag] = consumer;
}

bool ChannelImpl::answer(ConnectionImpl *connection, uint16_t id)
{
    auto channel = connection->channel(id);
    if (!channel) return false;
    // The outcome is ignored on purpose of the return value: the frame found its channel, even if
    // a callback destroyed that channel.
    channel->reportSuccess();
    return true;
}

void ChannelImpl::reportReady()
{
    // A channel told to close before the broker confirmed its opening stays closing instead of
    // becoming ready.
    if (_state == State::connected) _state = State::ready;
    Monitor monitor(this);
    // Frames queued so far leave before the ready callback can add more.
    flush();
    if (!monitor.valid()) return;
    if (_readyCallback) _readyCallback();
}

void ChannelImpl::reportClosed()
{
    // Closed before any callback runs, so a request made from one fails at once.
    _state = State::closed;
    Monitor monitor(this);
    // Replies come in request order, so by now the oldest result is the one of the close itself.
    // Results chained behind it fail in the next step, without the channel's error callback.
    reportSuccess();
    if (monitor.valid()) reportError("Channel has been closed", false);
}

// Fails the pending results from oldest to newest, then optionally runs the error callback, and
// leaves the connection last. With three results pending, the first gets the message itself and
// the other two the general text.
void ChannelImpl::reportError(const char *message, bool notify)
{
    if (_reporting) return;
    _reporting = true;
    _state = State::closed;
    _synchronous = false;
    auto dropped = std::move(_queue);
    _queue.clear();
    Monitor monitor(this);
    const char *text = message;
    while (_oldest)
    {
        // This reference keeps the result alive while its callback runs and until its successor
        // has been read.
        auto oldest = _oldest;
        const auto &next = oldest->reportError(text);
        if (!monitor.valid()) return;
        _oldest = next;
        oldest->unchain();
        text = "Channel is in error state";
    }
    _newest = nullptr;
    if (notify && _errorCallback)
    {
        // Called through a copy, because the callback may install another one through onError and
        // so destroy the function being run.
        auto callback = _errorCallback;
        callback(message);
        if (!monitor.valid()) return;
    }
    _reporting = false;
    if (_connection == nullptr) return;
    // The registry may hold the last other reference; without this one, remove could destroy the
    // channel before the pointer is cleared.
    auto self = shared_from_this();
    _connection->remove(this);
    _connection = nullptr;
}

void ChannelImpl::reportCancelled(const std::string &tag)
{
    auto iter = _consumers.find(tag);
    if (iter == _consumers.end()) return;
    auto consumer = iter->second;
    // Out of the map before the callback runs, so that the callback can install a consumer under
    // the same tag; the local pointer keeps this one alive.
    _consumers.erase(iter);
    consumer->reportCancelled(tag);
}

void ChannelImpl::abort(const char *message)
{
    // Whatever was collecting an incoming message is let go, as the channel takes no more of it.
    _receiver = nullptr;
    Monitor monitor(this);
    // straight to the connection: the frames waiting behind a request will never leave now
    if (_connection && usable()) _connection->send(ChannelCloseFrame(_id, 0, message, 0, 0));
    if (monitor.valid()) reportError(message, true);
}

} // namespace AMQP
