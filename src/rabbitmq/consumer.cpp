#include "rabbitmq/consumer.h"

#include "amqp/deferredcancel.h"
#include "amqp/deferredconsumer.h"
#include "amqp/flags.h"
#include "amqp/metadata.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "email/trace.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/parent.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/sidechannel.h"
#include "rabbitmq/watchers.h"
#include "rewrites/settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace RabbitMQ
{

namespace
{
/// An early delivery whose wait is at most this long is rounded up to a delayed queue that covers it.
constexpr long shortwait = 31;

/// The widest prefetch the 16-bit field carries (0 would mean no limit at all).
constexpr uint64_t widest = std::numeric_limits<uint16_t>::max();

/// How much a new consumer must gain before one is started or replaced: a consumer is two requests to the broker,
/// a Raft command each on a quorum queue, and every delivery settled would otherwise be worth one.
uint64_t step(uint64_t window)
{
    return std::max<uint64_t>(window / 8, 1);
}

/// Text from a producer as one line shows it: printable ASCII as it is, a backslash doubled, every other byte as
/// \xNN (and so also a body that is binary, or cut in the middle of a character).
std::string visible(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            result += "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            result += c;
        else
        {
            result += "\\x";
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
    }
    return result;
}
} // namespace

Consumer::Consumer(Parent *hub, RabbitMQ::Handler *receiver, Publishers &publishers, Watchers &relay,
                   const Config::Rabbit &rabbit, const Config::Email &email,
                   const std::shared_ptr<const Rewrites::Settings> &rewrites)
    : Base(hub, rabbit, email), _receiver(receiver), _republisher(&publishers.outboxes(), &publishers.statistics()),
      _publishers(&publishers), _relay(&relay), _wanted(static_cast<uint64_t>(rabbit.qos())), _settlements(&_channel),
      _linger(&_loop, this, false), _comeback(this, &Consumer::comeBack), _retry(&_loop, &_comeback, false),
      _giveup(this, &Consumer::abandon), _overdue(&_loop, &_giveup, false), _monitor(this, &relay), _rewrites(rewrites)
{
    // everything before the thread exists, so that nothing of the channel is shared
    _reliable.onError([this](const char *message) { onChannelError(message); });
    _monitor.start(&_loop);
    {
        // started here too: a change asked before the thread reaches its loop still wakes it
        std::lock_guard lock(_mutex);
        _wakeup.start(_loop.loop());
    }
    _thread = std::thread(
        [this]()
        {
            run();
            std::vector<Email::Message *> left;
            {
                std::lock_guard lock(_mutex);
                _ended = true;
                left.swap(_released);
            }
            destroy(left);
        });
    Norvander::Toolbox::ThreadProperties(_thread).setName("consumer");
}

Consumer::~Consumer()
{
    join();
    _monitor.stop();
}

void Consumer::join()
{
    change(closeNow);
    if (_thread.joinable()) _thread.join();
}

void Consumer::change(OuterState state)
{
    std::lock_guard lock(_mutex);
    if (_outer == state) return;
    _outer = state;
    _wakeup.synchronize();
}

void Consumer::qos(unsigned long window)
{
    // sequentially consistent: a full fence before the wake-up that makes the thread read it
    _wanted.store(window, std::memory_order_seq_cst);
    std::lock_guard lock(_mutex);
    _wakeup.synchronize();
}

void Consumer::ack(unsigned long tag)
{
    std::lock_guard lock(_mutex);
    _acks.push_back(tag);
    _wakeup.synchronize();
}

void Consumer::reject(unsigned long tag)
{
    std::lock_guard lock(_mutex);
    _rejects.push_back(tag);
    _wakeup.synchronize();
}

void Consumer::keep(unsigned long tag)
{
    std::lock_guard lock(_mutex);
    _kept.push_back(tag);
    _wakeup.synchronize();
}

void Consumer::release(Email::Message *message)
{
    {
        std::lock_guard lock(_mutex);
        if (!_ended)
        {
            _released.push_back(message);
            _wakeup.synchronize();
            return;
        }
    }
    delete message;
}

void Consumer::destroy(std::vector<Email::Message *> &messages)
{
    // a destructor may settle its delivery, which takes the mutex: none is held here
    for (Email::Message *message : messages)
        delete message;
    messages.clear();
}

void Consumer::onJob(Threads::Worker *job)
{
    _hub->emit(job);
}

void Consumer::toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay)
{
    _publishers->next().toOutbox(message, retry, delay);
}

void Consumer::toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record)
{
    _publishers->next().toDeliveryStatusNotifications(key, record);
}

void Consumer::toFailures(const std::shared_ptr<Email::Message> &message)
{
    _publishers->next().toFailures(message);
}

void Consumer::toSuccess(const std::shared_ptr<Email::Message> &message)
{
    _publishers->next().toSuccess(message);
}

void Consumer::settled(uint64_t tag)
{
    --_held;
    if (tag < _from) --_old;
}

void Consumer::onSynchronize()
{
    std::vector<Email::Message *> released;
    {
        std::lock_guard lock(_mutex);
        released.swap(_released);
    }
    // first: what their destructors settle goes out with the others below
    destroy(released);
    std::vector<uint64_t> acks, rejects, kept;
    OuterState outer;
    {
        std::lock_guard lock(_mutex);
        acks.swap(_acks);
        rejects.swap(_rejects);
        kept.swap(_kept);
        outer = _outer;
    }
    // a kept delivery stays the program's at the broker, and so in the window, until the channel closes
    for (auto tag : kept)
        _settlements.keep(tag);
    // the rejections first: none may be covered by an acknowledgement
    for (auto tag : rejects)
        if (_settlements.reject(tag)) settled(tag);
    const double now = _loop.now();
    for (auto tag : acks)
        if (_settlements.ack(tag, now)) settled(tag);
    _inflight -= static_cast<long>(acks.size() + rejects.size() + kept.size());
    settle();

    switch (outer)
    {
    case consume:
        return steer();
    case pause:
        return cancelConsumer();
    case close:
        return closeConnection(false);
    case closeNow:
        return closeConnection(true);
    }
}

void Consumer::settle()
{
    // a quarter of the window may wait behind a delivery still open, the rest is what keeps deliveries coming
    const double due = _settlements.send(_loop.now(), std::max<uint64_t>(_wanted.load() / 4, 1));
    if (due != 0) _linger.set(due);
}

void Consumer::steer()
{
    if (_inner == idle) return startConsumer();
    // starting or cancelling: its confirmation comes back here
    if (_inner != consuming) return;
    // What the window leaves beside what the consumers before this one still hold: the broker hands this one out
    // up to its prefetch, so more than that room breaks the window's bound, and much less wastes it.
    const uint64_t window = _wanted.load();
    const uint64_t room = window > _old ? std::min(window - _old, widest) : 0;
    if (room >= _prefetch && room < _prefetch + step(window)) return;
    _replacing = true;
    cancelConsumer(true);
}

void Consumer::startConsumer()
{
    if (_inner != idle || _closing || _waiting) return;
    // What is settled goes to the broker now, so that its count and the one here agree when the room is taken:
    // the broker holds what it handed out before as long as this one runs.
    _settlements.flush();
    const uint64_t window = _wanted.load();
    const uint64_t room = window > _held ? std::min(window - _held, widest) : 0;
    // none now: each settlement of what the last ones handed out comes back here
    if (room == 0 || room < std::min(step(window), window)) return;
    _inner = starting;
    _prefetch = room;
    _old = _held;
    _from = _last + 1;
    // a consumer's own prefetch, taken by the broker when the consumer starts: the only form a quorum queue allows
    _channel.setQos(static_cast<uint16_t>(room), false);
    _channel.consume(_rabbit->queue(), "", 0, AMQP::Table())
        .onSuccess([this](const std::string &tag) { onStarted(tag); })
        .onBegin([this](const std::string &, const std::string &) { onMessageStarted(); })
        .onHeaders([this](const AMQP::MetaData &metadata) { onMessageHeaders(metadata); })
        .onData([this](const char *data, size_t size) { onMessageData(data, size); })
        .onComplete([this](uint64_t tag, bool) { onMessageComplete(tag); })
        .onCancelled([this](const std::string &) { onDropped(); });
}

void Consumer::onDropped()
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "The broker cancelled the consumer of queue \"" << _rabbit->queue()
        << "\" (the queue was deleted or its node is gone); consuming again once it is back" << std::endl;
    // A cancel of our own in flight still settles through onCancelled, which finds the state idle.
    _inner = idle;
    _tag.clear();
    _prefetch = 0;
    _replacing = false;
    // What it handed out stays unsettled on the channel and is settled there as usual. A consume of a queue that
    // is not there would close the channel, and the connection with it: each try asks on a channel of its own
    // first.
    _waiting = true;
    _attempts = 0;
    _retry.set(_loop.now() + backoff(_attempts));
    // a close asked while our own cancel was in flight goes on
    onSynchronize();
}

void Consumer::comeBack()
{
    if (_closing) return;
    ++_attempts;
    probe(_connection, _rabbit->queue(),
          [this](bool available)
          {
              if (_closing) return;
              if (!available) return _retry.set(_loop.now() + backoff(_attempts));
              _waiting = false;
              Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                  << "Consuming queue \"" << _rabbit->queue() << "\" again" << std::endl;
              // a pause or a close asked meanwhile takes effect as well
              onSynchronize();
          });
}

void Consumer::onStarted(const std::string &tag)
{
    _tag = tag;
    _inner = consuming;
    // a pause or a close asked while starting takes effect now
    onSynchronize();
}

void Consumer::cancelConsumer(bool replacing)
{
    // a pause or a close while a replacement is under way: what the consumer still hands out goes back
    if (!replacing) _replacing = false;
    if (_inner != consuming) return;
    _inner = cancelling;
    auto &deferred = _channel.cancel(_tag);
    if (!deferred) return onCancelled();
    deferred.onSuccess([this](const std::string &) { onCancelled(); }).onError([this](const char *) { onCancelled(); });
}

void Consumer::onCancelled()
{
    // settled twice (its error after a failure that already left the state) counts once
    if (_inner != cancelling) return;
    _inner = idle;
    _tag.clear();
    // what it handed out counts on in what is held, until settled
    _prefetch = 0;
    _replacing = false;
    // a resume or a close asked meanwhile takes effect now
    onSynchronize();
}

void Consumer::closeConnection(bool immediate)
{
    // a broker that stops answering holds neither the cancel nor the settlements past the grace
    if (_overdue.expire() == 0 && !_abandoned && !_gone.load()) _overdue.set(_loop.now() + grace);
    cancelConsumer();
    // onCancelled comes back here; every settled message wakes the thread again
    if (_inner != idle) return;
    if (!immediate && _inflight.load() > 0) return;
    if (_closing) return;
    _closing = true;
    _settlements.flush();
    _connection.close(false);
}

void Consumer::forget()
{
    _gone = true;
    _settlements.clear();
    _inner = idle;
    _prefetch = 0;
    _held = 0;
    _old = 0;
    _replacing = false;
}

void Consumer::onClosed(AMQP::TcpConnection *)
{
    forget();
    OuterState outer;
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
        outer = _outer;
    }
    if (outer == close && !_finished)
    {
        _finished = true;
        _hub->finish();
    }
}

void Consumer::abandon()
{
    if (_gone.load()) return;
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "[RabbitMQ] Consumer of queue \"" << _rabbit->queue() << "\" closed " << grace
        << " s after the stop without the broker's answer, with " << _inflight.load()
        << " deliveries unsettled; the broker takes them back" << std::endl;
    _abandoned = true;
    _closing = true;
    _connection.close(true);
}

void Consumer::onError(AMQP::TcpConnection *connection, const char *message)
{
    // the end of our own abandoned close, not the broker's failure
    if (_abandoned) return onClosed(connection);
    forget();
    Base::onError(connection, message);
    if (_finished) return;
    _finished = true;
    _hub->finish();
}

void Consumer::onChannelError(const char *message)
{
    if (_abandoned) return;
    forget();
    _closing = true;
    _connection.close(false);
    // reported once, with the wake-up stopped: the hub ends the run; the end is told only by onClosed
    Base::onError(&_connection, message);
}

void Consumer::onMessageStarted()
{
    _decompressor.begin();
}

void Consumer::onMessageHeaders(const AMQP::MetaData &metadata)
{
    _priority = metadata.hasPriority() ? metadata.priority() : 0;
    // assigned in place: the texts of one delivery after the other reuse the room of the last
    if (metadata.hasMessageID())
        _messageId = metadata.messageID();
    else
        _messageId.reset();
    if (metadata.hasCorrelationID())
        _correlationId = metadata.correlationID();
    else
        _correlationId.reset();
    _decompressor.encoding(metadata.contentEncoding());
    _republisher.reset();
    const Outboxes &targets = _publishers->outboxes();
    if (targets.size() < 2 || !metadata.hasTimestamp()) return;
    const auto now = static_cast<long>(std::floor(_loop.now()));
    const auto timestamp = static_cast<long>(metadata.timestamp());
    if (timestamp <= now) return;
    long delay = timestamp - now;
    // a short wait goes to a queue that covers it whole, a long one is served by successive republications
    if (delay <= shortwait)
    {
        const long applied = targets.delay(delay);
        if (applied != delay) delay = std::max(2 * applied, delay);
    }
    _republisher.early(timestamp, delay, metadata.hasHeaders() ? &metadata.headers() : nullptr);
}

void Consumer::onMessageData(const char *data, size_t size)
{
    if (!accepting()) return;
    if (_republisher.delay() > 0)
        _republisher.append(data, size);
    else
        _decompressor.add(data, size);
}

void Consumer::onMessageComplete(uint64_t tag)
{
    _last = std::max(_last, tag);
    if (!accepting())
        _channel.reject(tag, AMQP::requeue);
    else if (_republisher.delay() > 0)
        republish(tag);
    else
        construct(tag);
    _decompressor.begin();
    _republisher.reset();
}

void Consumer::republish(uint64_t tag)
{
    ++_inflight;
    auto &deferred = _republisher.publish(_reliable, *_rabbit, _decompressor.gzip(), _priority);
    // the channel cannot send: the broker hands the delivery back when the channel closes
    if (!deferred)
    {
        --_inflight;
        return;
    }
    _settlements.delivered(tag);
    ++_held;
    // each settles once: a negative acknowledgement and a channel failure both end in onLost
    deferred
        .onAck(
            [this, tag]()
            {
                if (_settlements.ack(tag, _loop.now())) settled(tag);
                --_inflight;
                std::lock_guard lock(_mutex);
                _wakeup.synchronize();
            })
        .onLost(
            [this, tag]()
            {
                if (_settlements.reject(tag)) settled(tag);
                --_inflight;
                std::lock_guard lock(_mutex);
                _wakeup.synchronize();
            });
}

Norvander::JSON::Value Consumer::identification() const
{
    Norvander::JSON::Value result(fjson_type_object);
    if (_messageId) result.set("message-id", Norvander::JSON::Value(visible(*_messageId)));
    if (_correlationId) result.set("correlation-id", Norvander::JSON::Value(visible(*_correlationId)));
    result.set("size", Norvander::JSON::Value(static_cast<int64_t>(_decompressor.size())));
    result.set("prefix", Norvander::JSON::Value(visible(_decompressor.prefix())));
    return result;
}

std::string Consumer::described() const
{
    std::string result;
    if (_messageId) result += " message-id \"" + visible(*_messageId) + "\",";
    if (_correlationId) result += " correlation-id \"" + visible(*_correlationId) + "\",";
    return result + " " + std::to_string(_decompressor.size()) + " bytes starting \"" +
           visible(_decompressor.prefix()) + "\"";
}

std::shared_ptr<Email::Message> Consumer::make(Norvander::JSON::Value &record, uint64_t tag, bool &refused)
{
    // each try takes out one member that cannot be read, and there are only so many of them
    for (int tries = 0;; ++tries)
    {
        try
        {
            return std::shared_ptr<Email::Message>(
                new Email::Message(this, *_rabbit, *_email, _loop.now(), record, tag, _priority),
                [this](Email::Message *made) { release(made); });
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Failed to construct message from consumer queue: " << visible(error.what()) << " in" << described();
            const auto *invalid = dynamic_cast<const Email::InvalidMember *>(&error);
            if (invalid == nullptr || tries >= 3) return nullptr;
            // The rest of the record, the sender's own members with it, ends as a failure that says why. It goes
            // where the configuration sends failures: routed back into the outbox, it would be sent without the
            // member (a smarthost) it was meant to have.
            Norvander::JSON::Value delivery = identification();
            delivery.set("member", Norvander::JSON::Value(invalid->member));
            delivery.set("error", Norvander::JSON::Value(visible(invalid->what())));
            record.remove(invalid->member);
            record.remove("queues");
            record.set("delivery", delivery);
            refused = true;
        }
    }
}

void Consumer::construct(uint64_t tag)
{
    Norvander::JSON::Value record = _decompressor.finish();
    bool refused = record.type() != fjson_type_object;
    if (refused)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Message from consumer queue is not a JSON object:" << described();
        // a failure record that tells which delivery it was, instead of a record that is nothing
        record = Norvander::JSON::Value(fjson_type_object);
        record.set("delivery", identification());
    }
    std::shared_ptr<Email::Message> message = make(record, tag, refused);
    if (!message)
    {
        // A record that can never become a message would come back for ever and hold a place of the
        // window each time: dropped, or dead-lettered when the outbox has a policy for it.
        _channel.reject(tag, 0);
        return;
    }
    message->refused = refused;
    // counted from here: releasing the message settles the delivery through ack or reject
    _settlements.delivered(tag);
    ++_held;
    ++_inflight;
    try
    {
        if (message->trace) message->trace->add(Email::Trace::Consumed(message->consumed, _rabbit->queue().c_str()));
        // what the pass decides (a fail or a delay) the delivery state carries out; its result is not needed here
        if (auto rewrites = _rewrites.load()) rewrites->simple(message);
        // it may wait long: the record as text until a worker needs the tree
        message->compact();
        _hub->emit(_receiver, std::move(message));
    }
    catch (const std::exception &error)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Failed to construct message from consumer queue: " << visible(error.what()) << " in" << described();
    }
}

void Consumer::onOutdated(Watchers &relay)
{
    // no socket yet, or no more: there is nothing to show
    const std::string local = address();
    if (local.empty()) return;
    relay.send(Events::Consumer(local, _tag, _rabbit->queue(), _inflight.load()));
}

} // namespace RabbitMQ

namespace Events
{

Consumer::Consumer(const std::string &address, const std::string &tag, const std::string &queue, long loaded)
    : Message("consumer")
{
    _json.set("address", Norvander::JSON::Value(address));
    _json.set("tag", Norvander::JSON::Value(tag));
    _json.set("queue", Norvander::JSON::Value(queue));
    _json.set("loaded", Norvander::JSON::Value(static_cast<int64_t>(loaded)));
}

} // namespace Events
