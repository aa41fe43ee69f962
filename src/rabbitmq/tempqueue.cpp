#include "rabbitmq/tempqueue.h"

#include "amqp/deferredcancel.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/metadata.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "rabbitmq/deadletters.h"
#include "rabbitmq/localaddress.h"
#include "rabbitmq/locks.h"
#include "rabbitmq/parent.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/queuename.h"
#include "rabbitmq/sidechannel.h"
#include "rabbitmq/tempqueueproperties.h"
#include "rabbitmq/watchers.h"
#include "rewrites/settings.h"
#include "status/base/consumer.h"

#include <ev.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace RabbitMQ
{

double TempQueue::interval = 10.0;
double TempQueue::settling = 2.0;

namespace
{

/// The owner's qos within "rabbitmq-qos" and within the 16 bits of an AMQP prefetch count.
uint64_t capped(uint64_t n, const Config::Rabbit &rabbit)
{
    uint64_t most =
        std::min<uint64_t>(static_cast<uint64_t>(std::max(rabbit.qos(), 1L)), std::numeric_limits<uint16_t>::max());
    return std::min(n, most);
}

void log(Norvander::Logging::priority priority, const std::string &text)
{
    Norvander::Logging::Proxy(Global::log, priority) << text << std::endl;
}

} // namespace

TempQueue::TempQueue(Publisher *publisher, RabbitMQ::Parent *hub, RabbitMQ::Handler *handler, Watchers &relay,
                     const Config::Rabbit &rabbit, const Config::Temporary &temporary, const Config::Email &email,
                     const std::string &name, const TempQueueProperties &properties, uint64_t qos)
    : _publisher(publisher), _hub(hub), _handler(handler), _relay(relay), _rabbit(rabbit), _temporary(temporary),
      _email(email), _properties(properties), _name(name), _qos(capped(qos, rabbit)),
      _global(!quorum(temporary.type())), _wakeup(nullptr, this), _timer(nullptr, interval, interval, this),
      _settling(nullptr, settling, 0, this), _retry(nullptr, 1.0, 0, this), _monitor(this, &relay)
{
}

TempQueue::~TempQueue()
{
    _publisher->onTempQueueRemoved(this);
    _monitor.stop();
    if (_channel)
    {
        _channel->onError([](const char *) {});
        _channel.reset();
    }
    _timer.stop();
    _settling.stop();
    _retry.stop();
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
    }
    abandon();
}

void TempQueue::abandon()
{
    std::vector<std::shared_ptr<Email::Message>> waiting;
    {
        std::lock_guard lock(_mutex);
        waiting.swap(_waiting);
    }
    // Never published: each goes back to the queue it was consumed from instead of
    // being acknowledged there as parked.
    for (auto &message : waiting)
        message->processed = false;
}

void TempQueue::start(Norvander::Event::Loop *loop, AMQP::TcpConnection *connection)
{
    _loop = loop;
    _connection = connection;
    _monitor.start(loop);
    if (_channel)
    {
        _channel->onError([](const char *) {});
        _channel.reset();
    }
    try
    {
        _channel = std::make_unique<AMQP::TcpChannel>(connection);
    }
    catch (const std::exception &error)
    {
        // the connection is gone already, which the publisher reports
        return onChannelError(error.what());
    }
    _channel->onError(_lifeline.bind(&TempQueue::onChannelError));
    _declaring.schedule(loop);
}

void TempQueue::declare(AMQP::TcpConnection *connection)
{
    // its channel failed while it waited for its turn
    if (_inert) return;
    auto name = QueueName::reserve(_name);
    auto guard = _lifeline.guard();
    // bound once declared, on the queue's own channel
    RabbitMQ::declare(*connection, name, _temporary.durable() ? AMQP::durable : 0, _properties, "",
                      _lifeline.bind(&TempQueue::onQueueDeclared),
                      [guard, name](const char *message)
                      {
                          Locks::instance().leave(name);
                          if (*guard != nullptr) (*guard)->onQueueNotDeclared(message);
                      });
}

void TempQueue::onQueueNotDeclared(const char *message)
{
    if (_inert) return;
    // The hub hears of a lost connection from the publisher; parked messages wait.
    if (!_connection->usable())
    {
        _inert = true;
        return;
    }
    // A clash with a queue of another process may pass with a new name; what the broker
    // refuses for every name (arguments, permissions) does not.
    if (++_refusals <= retries) return _declaring.schedule(_loop);
    log(Norvander::Logging::critical, std::string("problem with temporary queue: ") + message);
    _inert = true;
    _monitor.stop();
    _hub->report(message);
}

void TempQueue::onQueueDeclared(const std::string &name, uint32_t, uint32_t)
{
    // the queue's own channel failed meanwhile: the broker queue expires unused
    if (_inert) return;
    _name = name;
    const auto &exchange = _temporary.exchange();
    if (exchange.empty()) return onQueueBound();
    _channel->bindQueue(exchange, name, name).onSuccess(_lifeline.bind(&TempQueue::onQueueBound));
}

void TempQueue::onQueueBound()
{
    if (!_global && !_settled && settling > 0)
    {
        _settled = true;
        return _settling.start(_loop->loop());
    }
    std::vector<std::shared_ptr<Email::Message>> waiting;
    {
        std::lock_guard lock(_mutex);
        _wakeup.start(_loop->loop());
        if (_bound)
            log(Norvander::Logging::warning,
                "PRECONDITION FAILED: Temporary queue \"" + _name + "\" was already bound!");
        _bound = true;
        waiting.swap(_waiting);
        // counted before the lock goes, so that no completion finds the queue idle in between
        _outstanding += waiting.size();
    }
    _timer.start(_loop->loop());
    for (auto &message : waiting)
        _publisher->toTemporary(this, message, _name);
    // a flush that came before the binding, with nothing parked, ends here
    if (!updateConsumer(_qos.load())) shutdown();
}

void TempQueue::publish(const std::shared_ptr<Email::Message> &message)
{
    {
        std::lock_guard lock(_mutex);
        if (!_bound)
        {
            // at a stop nothing is declared any more: the message goes back where it came from
            if (_ending.load())
            {
                message->processed = false;
                return;
            }
            ++_size;
            _waiting.push_back(message);
            return;
        }
        ++_size;
        ++_outstanding;
    }
    _publisher->toTemporary(this, message, _name);
}

void TempQueue::wake()
{
    std::lock_guard lock(_mutex);
    _wakeup.synchronize();
}

void TempQueue::qos(uint64_t n)
{
    // at a stop nothing is consumed any more
    if (_ending.load()) return;
    // sequentially consistent, and the wake-up's lock orders it before the thread's next look
    _qos.store(capped(n, _rabbit));
    wake();
}

void TempQueue::flush()
{
    _qos.store(0);
    std::lock_guard lock(_mutex);
    if (_flushing)
        log(Norvander::Logging::warning,
            "PRECONDITION FAILED: Temporary queue \"" + _name + "\" requested to flush more than once!");
    _flushing = true;
    _wakeup.synchronize();
}

bool TempQueue::flushing()
{
    std::lock_guard lock(_mutex);
    return _flushing;
}

void TempQueue::ack(unsigned long tag)
{
    std::lock_guard lock(_mutex);
    _settlements.emplace_back(tag, Settlement::ack);
    _wakeup.synchronize();
}

void TempQueue::reject(unsigned long tag)
{
    // back in the broker queue
    ++_size;
    std::lock_guard lock(_mutex);
    _settlements.emplace_back(tag, Settlement::reject);
    _wakeup.synchronize();
}

void TempQueue::keep(unsigned long tag)
{
    // acknowledged one by one here: no later acknowledgement covers it
    std::lock_guard lock(_mutex);
    _settlements.emplace_back(tag, Settlement::keep);
    _wakeup.synchronize();
}

void TempQueue::onJob(Threads::Worker *job)
{
    _hub->emit(job);
}

void TempQueue::toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay)
{
    _publisher->toOutbox(message, retry, delay);
}

void TempQueue::toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record)
{
    _publisher->toDeliveryStatusNotifications(key, record);
}

void TempQueue::toFailures(const std::shared_ptr<Email::Message> &message)
{
    _publisher->toFailures(message);
}

void TempQueue::toSuccess(const std::shared_ptr<Email::Message> &message)
{
    _publisher->toSuccess(message);
}

void TempQueue::onCompleted(Operation *)
{
    release();
}

void TempQueue::onProcessed(const std::shared_ptr<const Email::Message> &message)
{
    _publisher->toLog(message);
}

void TempQueue::onProcessed(const Norvander::JSON::Value &json)
{
    _publisher->toLog(json);
}

void TempQueue::release()
{
    if (--_outstanding == 0) shutdown();
}

void TempQueue::taken()
{
    uint64_t size = _size.load();
    while (size != 0 && !_size.compare_exchange_weak(size, size - 1))
        ;
}

bool TempQueue::updateConsumer(uint64_t q)
{
    if (_inert) return false;
    uint64_t e = _prefetch;
    if (q == e) return e != 0 && _tag.empty();
    if (q > 0 && (e == 0 || _global))
    {
        // a consume of a queue that is away would close the channel with all it handed out
        if (_dropped) return false;
        // A consumer's own prefetch (quorum queues refuse the channel's) stays what it started with, so a change
        // starts a new one; what the last one handed out counts against it until settled, which keeps the
        // deliveries in memory below twice the owner's qos.
        if (!_global && _loaded.load() >= q) return true;
        _hub->reserve(static_cast<int>(static_cast<int64_t>(q) - static_cast<int64_t>(e)));
        _prefetch = q;
        _channel->setQos(static_cast<uint16_t>(q), _global);
        if (e != 0) return _tag.empty();
        _channel->consume(_name)
            .onSuccess(_lifeline.bind(&TempQueue::onConsumerStarted))
            .onBegin(_lifeline.bind(&TempQueue::onMessageStarted))
            .onHeaders(_lifeline.bind(&TempQueue::onHeadersReceived))
            .onData(_lifeline.bind(&TempQueue::onDataReceived))
            .onComplete(_lifeline.bind(&TempQueue::onMessageReceived))
            .onCancelled(_lifeline.bind(&TempQueue::onDropped));
        return true;
    }
    if (_tag.empty()) return true;
    // the prefetch and its reservation stay until the broker confirms; then a consumer with the new qos may start
    _channel->cancel(_tag).onSuccess(_lifeline.bind(&TempQueue::onConsumerCancelled));
    _tag.clear();
    return true;
}

void TempQueue::onConsumerStarted(const std::string &tag)
{
    _tag = tag;
    updateConsumer(_qos.load());
}

void TempQueue::onConsumerCancelled(const std::string &)
{
    _hub->reserve(-static_cast<int>(_prefetch));
    _prefetch = 0;
    if (!updateConsumer(_qos.load())) shutdown();
}

void TempQueue::onDropped(const std::string &)
{
    log(Norvander::Logging::warning,
        "The broker cancelled the consumer of temporary queue \"" + _name + "\"; consuming again once it is back");
    // what it handed out stays unsettled on the channel and is settled there as usual
    _tag.clear();
    _hub->reserve(-static_cast<int>(_prefetch));
    _prefetch = 0;
    _dropped = true;
    _attempts = 0;
    _retry.set(backoff(_attempts), 0);
    _retry.start(_loop->loop());
    // a flush asked meanwhile goes on without a consumer
    if (!updateConsumer(_qos.load())) shutdown();
}

void TempQueue::comeBack()
{
    ++_attempts;
    auto guard = _lifeline.guard();
    probe(*_connection, _name,
          [guard](bool available)
          {
              TempQueue *queue = *guard;
              if (queue == nullptr || queue->_inert || !queue->_dropped) return;
              if (!available)
              {
                  // the re-declaration every 10 seconds makes a deleted queue again
                  queue->_retry.set(backoff(queue->_attempts), 0);
                  return queue->_retry.start(queue->_loop->loop());
              }
              queue->_dropped = false;
              log(Norvander::Logging::info, "Consuming temporary queue \"" + queue->_name + "\" again");
              if (!queue->updateConsumer(queue->_qos.load())) queue->shutdown();
          });
}

void TempQueue::onMessageStarted(const std::string &, const std::string &)
{
    _decompressor.begin();
    ++_loaded;
}

void TempQueue::onHeadersReceived(const AMQP::MetaData &metadata)
{
    _priority = metadata.priority();
    _decompressor.encoding(metadata.contentEncoding());
}

void TempQueue::onDataReceived(const char *data, size_t size)
{
    _decompressor.add(data, size);
}

void TempQueue::onMessageReceived(uint64_t tag, bool)
{
    bool flushing;
    {
        std::lock_guard lock(_mutex);
        flushing = _flushing;
    }
    if (flushing)
    {
        // back into the broker queue, for the flush to send to the outbox
        _channel->reject(tag, AMQP::requeue);
        --_loaded;
        return;
    }
    auto record = _decompressor.finish();
    double now = ev_now(_loop->loop());
    std::shared_ptr<Email::Message> message;
    try
    {
        if (record.type() != fjson_type_object) throw std::runtime_error("the body holds no JSON object");
        message = std::make_shared<Email::Message>(this, _rabbit, _email, now, record, tag, _priority);
    }
    catch (const std::exception &error)
    {
        log(Norvander::Logging::warning,
            std::string("Failed to construct message from temporary queue: ") + error.what());
        // Dead-lettered to the outbox, where it meets the same verdict once, instead of
        // holding a place of the prefetch until the channel closes.
        _channel->reject(tag);
        --_loaded;
        taken();
        return;
    }
    if (message->trace) message->trace->add(Email::Trace::Consumed(now, _name.c_str()));
    ++_outstanding;
    taken();
    try
    {
        if (auto rewrites = _publisher->rewrites()) rewrites->simple(message);
    }
    catch (const std::exception &error)
    {
        // the message goes on unrewritten rather than being lost to one bad edit
        log(Norvander::Logging::warning,
            std::string("Failed to rewrite message from temporary queue: ") + error.what());
    }
    // it may wait long: the record as text
    message->compact();
    _hub->emit(_handler.load(), std::move(message));
}

void TempQueue::onSynchronize()
{
    if (_inert) return;
    std::vector<std::pair<uint64_t, Settlement>> settlements;
    {
        std::lock_guard lock(_mutex);
        settlements.swap(_settlements);
    }
    // a lowered qos reaches the broker before the acknowledgements, each of which would let it hand out one more
    // under the old one
    if (const uint64_t q = _qos.load(); q < _prefetch && !settlements.empty()) updateConsumer(q);
    for (auto [tag, settlement] : settlements)
    {
        if (settlement == Settlement::ack)
            _channel->ack(tag);
        else if (settlement == Settlement::reject)
            _channel->reject(tag, AMQP::requeue);
    }
    _loaded -= settlements.size();
    _outstanding -= settlements.size();
    if (!updateConsumer(_qos.load())) shutdown();
}

void TempQueue::onExpired(Norvander::Event::TimerWatcher *watcher)
{
    if (watcher == &_retry)
    {
        if (!_inert && _dropped) comeBack();
        return;
    }
    if (watcher != &_settling) return onExpired();
    if (!_inert) onQueueBound();
}

void TempQueue::onExpired()
{
    ++_outstanding;
    _timer.stop();
    // On a channel of its own: the broker may refuse to make a deleted queue again for a while (a quorum queue's
    // consensus group of the same name still going, a clash with a queue someone else declared), and a refusal on
    // the consumer's channel would close it with every delivery it holds, for good. A queue that was deleted comes
    // back without its binding, and what is parked into it would go unroutable to the outbox, to be parked again:
    // bound once more (the broker keeps one binding).
    auto guard = _lifeline.guard();
    RabbitMQ::declare(*_connection, _name, _temporary.durable() ? AMQP::durable : 0, _properties, _temporary.exchange(),
                      _lifeline.bind(&TempQueue::onRedeclared),
                      [guard](const char *message)
                      {
                          if (*guard != nullptr) (*guard)->onNotRedeclared(message);
                      });
}

void TempQueue::onRedeclared(const std::string &, uint32_t messages, uint32_t)
{
    _size = messages;
    _timer.start(_loop->loop());
    release();
}

void TempQueue::onNotRedeclared(const char *message)
{
    if (_inert) return release();
    if (_connection->usable())
        log(Norvander::Logging::warning,
            "Temporary queue \"" + _name + "\" could not be declared again (" + message + "); trying at its next turn");
    _timer.start(_loop->loop());
    release();
}

bool TempQueue::shutdown()
{
    if (_inert) return false;
    const bool ending = _ending.load();
    {
        std::lock_guard lock(_mutex);
        // at a stop the channel's close ends the consumer, and gives back what is still on its way
        if (!_bound || !_flushing || (_prefetch != 0 && !ending) || _outstanding.load() != 0) return false;
        _wakeup.stop();
    }
    _timer.stop();
    _retry.stop();
    if (ending)
    {
        // No flush, which would take its turns of the pace: the queue's lifetimes bring what it holds to the
        // outbox and remove it later, as after a kill. Its channel closes with it.
        _hub->reserve(-static_cast<int>(_prefetch));
        _prefetch = 0;
        Locks::instance().leave(_name);
        leave();
        return true;
    }
    // The flush consumes on this channel rather than after its close: RabbitMQ 3.10 gives out again some of the
    // deliveries of a cancelled quorum consumer that were acknowledged just before their channel closed, and the
    // flush would send those, delivered already, to the outbox once more.
    _channel->onError([](const char *) {});
    _publisher->flush(_name, std::move(_channel));
    leave();
    return true;
}

void TempQueue::end()
{
    bool bound;
    {
        std::lock_guard lock(_mutex);
        _ending = true;
        bound = _bound;
    }
    if (bound)
    {
        // nothing more is taken in at a stop; a flushed and settled queue ends here, without waiting for its
        // consumer's cancel
        _qos.store(0);
        updateConsumer(0);
        shutdown();
        return;
    }
    // Not bound (waiting for its turn, declaring, or settling): nothing of ours is in its broker queue yet.
    abort();
}

void TempQueue::abort()
{
    if (!_inert)
    {
        _gone = true;
        _inert = true;
        silence();
        // its turn of the pace would keep the publisher's loop until it came
        _declaring.cancel();
        if (_channel)
        {
            _channel->onError([](const char *) {});
            _channel.reset();
        }
    }
    abandon();
}

void TempQueue::silence()
{
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
    }
    _timer.stop();
    _settling.stop();
    _retry.stop();
    _monitor.stop();
}

void TempQueue::leave()
{
    if (_relay.count() != 0) onOutdated(_relay);
    delete this;
}

void TempQueue::onChannelError(const char *message)
{
    _gone = true;
    log(Norvander::Logging::critical, std::string("problem with temporary queue: ") + message);
    silence();
    _inert = true;
}

void TempQueue::onOutdated(Watchers &relay)
{
    if (_connection == nullptr) return;
    auto address = localAddress(*_connection);
    if (!address) return;
    relay.send(Events::Consumer(*address, _tag, _name, _loaded.load(), _size.load()));
}

} // namespace RabbitMQ
