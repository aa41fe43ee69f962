#pragma once
/*
 * One temporary (parking) broker queue of a parking place, run on one publisher
 * thread: a unique name declared (at its turn of the pace at which parking
 * queues come and go, RabbitMQ::Pacer) and bound, the parked messages published
 * into it, each to expire there at its deadline, consumed back at the owner's
 * qos within the hub's prefetch budget and handed to the owner's handler on the
 * main loop, settled when the delivery state is done with them, re-declared
 * every 10 seconds, reported to the console, and handed to a flush operation,
 * channel and all, once its owner lets go of it and everything it handed out
 * is settled.
 *
 * Made by the publisher's `temporary`, held by one `RabbitMQ::Temporary`
 * handle on the main loop; it deletes itself after its flush has started, or is
 * deleted by its publisher when that goes, which is after everything that may
 * still hold a message it handed out (the delivery state, the workers, the
 * attempt log) is gone. The handle calls `publish`, `qos`,
 * `flush` and reads the counts; the messages it handed out call `ack` and
 * `reject` from whatever thread drops them; everything else, and every broker
 * request, runs on the publisher thread.
 */
#include "amqp/tcpchannel.h"
#include "email/handler.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/decompressor.h"
#include "rabbitmq/lifeline.h"
#include "rabbitmq/monitor.h"
#include "rabbitmq/pacer.h"
#include "rabbitmq/publishoperation.h"
#include "rabbitmq/watchable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace AMQP
{
class MetaData;
class TcpConnection;
} // namespace AMQP

namespace Config
{
class Email;
class Rabbit;
class Temporary;
} // namespace Config

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{

class Handler;
class Parent;
class Publisher;
class TempQueueProperties;

class TempQueue : public Norvander::Event::SyncHandler,
                  public Norvander::Event::TimerHandler,
                  public Email::Handler,
                  public LastOperation::Parent,
                  public Watchable
{
public:
    /// Fills the fields only; `qos` is capped like every later one. Nothing is owned.
    TempQueue(Publisher *publisher, RabbitMQ::Parent *hub, RabbitMQ::Handler *handler, Watchers &relay,
              const Config::Rabbit &rabbit, const Config::Temporary &temporary, const Config::Email &email,
              const std::string &name, const TempQueueProperties &properties, uint64_t qos);
    TempQueue(const TempQueue &) = delete;
    TempQueue &operator=(const TempQueue &) = delete;
    /// Publisher thread (or its owner after the thread ended).
    ~TempQueue() override;

    /// Publisher thread, once: opens the channel and declares the queue.
    void start(Norvander::Event::Loop *loop, AMQP::TcpConnection *connection);

    /// Main loop: parks the message; published at once when bound, else once bound, in order.
    void publish(const std::shared_ptr<Email::Message> &message);
    /// Any thread: how many messages may be handed out unsettled; 0 stops consuming.
    void qos(uint64_t n);
    /// Any thread: stop consuming, and once nothing is outstanding hand the queue to a flush operation.
    void flush();
    /// Any thread: a flush was asked.
    bool flushing();
    /**
     * Publisher thread, at the program's stop: no declaration any more, and what was parked here but never
     * published goes back where it came from at once (as does what is parked from now on before a binding); a
     * bound queue ends once flushed and settled, closing its channel instead of handing it to a flush: the broker
     * takes back what the channel held, and the queue's lifetimes bring its records to the outbox and remove it.
     */
    void end();
    /// Publisher thread, when the stop's time is up: the channel closes now, whatever it still waits for.
    void abort();
    /**
     * Owning thread of the publisher, once its thread has ended: what was parked here and never published goes
     * back to where it came from, which may be another temporary queue, so every queue lets go of these before
     * any is deleted.
     */
    void abandon();
    /// Main loop: the receiver of the messages from now on.
    void assign(RabbitMQ::Handler *handler) { _handler.store(handler); }

    /// Messages believed to be in the broker queue.
    uint64_t size() const { return _size.load(); }
    /// Deliveries begun and not settled.
    uint64_t loaded() const { return _loaded.load(); }
    /// Publisher thread: the full name once declared, the base name before.
    const std::string &name() const { return _name; }
    /// Publisher thread: failed for good; it waits for its publisher to go.
    bool inert() const { return _inert; }

    /// The seconds between re-declarations (a test seam; set before any queue starts).
    static double interval;
    /**
     * The seconds a new quorum queue is left alone before anything is published into it or taken from it: one
     * that the broker dies under within about a second of its declaration comes back empty and never answers
     * again (RabbitMQ 3.10), so what is parked meanwhile waits, its own delivery unsettled where it came from.
     */
    static double settling;
    /// How often a refused first declaration is tried again with another name.
    static constexpr int retries = 3;

    // Email::Handler
    void ack(unsigned long tag) override;
    void reject(unsigned long tag) override;
    void keep(unsigned long tag) override;
    bool outbox() const override { return false; }
    bool gone() const override { return _gone.load(); }
    void onJob(Threads::Worker *job) override;
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay) override;
    void toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record) override;
    void toFailures(const std::shared_ptr<Email::Message> &message) override;
    void toSuccess(const std::shared_ptr<Email::Message> &message) override;

    // LastOperation::Parent, publisher thread
    void onCompleted(Operation *operation) override;
    void onProcessed(const std::shared_ptr<const Email::Message> &message) override;
    void onProcessed(const Norvander::JSON::Value &json) override;

    void onOutdated(Watchers &relay) override;

private:
    void onSynchronize() override;
    void onExpired() override;
    void onExpired(Norvander::Event::TimerWatcher *watcher) override;

    /// Wakes the publisher thread for this queue; nothing until bound, or once stopped.
    void wake();
    void declare(AMQP::TcpConnection *connection);
    void onQueueDeclared(const std::string &name, uint32_t messages, uint32_t consumers);
    void onQueueNotDeclared(const char *message);
    void onQueueBound();
    void onConsumerStarted(const std::string &tag);
    void onMessageStarted(const std::string &exchange, const std::string &routingkey);
    void onHeadersReceived(const AMQP::MetaData &metadata);
    void onDataReceived(const char *data, size_t size);
    void onMessageReceived(uint64_t tag, bool redelivered);
    void onConsumerCancelled(const std::string &tag);
    /// The broker cancelled the consumer: a warning, then a new one once the queue is back.
    void onDropped(const std::string &tag);
    /// Whether the queue is back, and a new consumer when it is.
    void comeBack();
    void onRedeclared(const std::string &name, uint32_t messages, uint32_t consumers);
    /// A re-declaration the broker refused, or that could not be sent: a warning, and another at the next interval.
    void onNotRedeclared(const char *message);
    /// Tells the console that the queue is gone, and deletes it.
    void leave();
    /// Stops every watcher of the queue's own, so that nothing of it runs again on the publisher's loop.
    void silence();
    void onChannelError(const char *message);
    /// Brings the consumer in line with `q`; whether a change is still in flight.
    bool updateConsumer(uint64_t q);
    /// Hands the queue to a flush operation when nothing holds it any more; whether it did.
    bool shutdown();
    /// Gives one back to outstanding; the last one may end the queue.
    void release();
    /// One less message in the broker queue, never below 0.
    void taken();

    Publisher *_publisher;
    uint8_t _priority = 0;
    Decompressor _decompressor;
    RabbitMQ::Parent *_hub;
    std::atomic<RabbitMQ::Handler *> _handler;
    Watchers &_relay;
    const Config::Rabbit &_rabbit;
    const Config::Temporary &_temporary;
    const Config::Email &_email;
    const TempQueueProperties &_properties;
    /// Guards the waiting list, the settlements, bound, flushing, and starting and stopping the wake-up.
    std::mutex _mutex;
    std::string _name;
    std::atomic<uint64_t> _loaded = 0;
    /// How a delivery is settled: acknowledged, given back, or kept unacknowledged until the channel closes.
    enum class Settlement : unsigned char
    {
        ack,
        reject,
        keep,
    };
    std::vector<std::pair<uint64_t, Settlement>> _settlements;
    std::vector<std::shared_ptr<Email::Message>> _waiting;
    std::atomic<uint64_t> _qos;
    /// The prefetch is the channel's (classic queues), so that a change reaches the running consumer; quorum
    /// queues refuse that, and take a new consumer instead.
    const bool _global;
    uint64_t _prefetch = 0;
    bool _bound = false;
    bool _flushing = false;
    /// Publishes not completed, messages handed out and not settled, a re-declaration in flight.
    std::atomic<uint64_t> _outstanding = 0;
    std::atomic<uint64_t> _size = 0;
    Norvander::Event::Loop *_loop = nullptr;
    AMQP::TcpConnection *_connection = nullptr;
    Norvander::Event::SyncWatcher _wakeup;
    Norvander::Event::TimerWatcher _timer;
    /// One-shot: a new quorum queue's settling time, then its binding counts.
    Norvander::Event::TimerWatcher _settling;
    /// One-shot: the next try of a consumer that the broker cancelled.
    Norvander::Event::TimerWatcher _retry;
    /// The broker cancelled the consumer and the queue is not back yet: no consume until it is.
    bool _dropped = false;
    int _attempts = 0;
    bool _settled = false;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::string _tag;
    Monitor _monitor;
    /// Refused first declarations so far.
    int _refusals = 0;
    bool _inert = false;
    /// The channel failed: what it gave out is the broker's again.
    std::atomic<bool> _gone = false;
    /// The program stops (`end`); set under the mutex.
    std::atomic<bool> _ending = false;
    /// The first declaration (and one after a refusal) waits for its turn at the broker.
    Pacer _declaring{Pacer::Schedule::declarations, [this] { declare(_connection); }};
    /// Last: callbacks still queued in the library find nobody once the queue is gone.
    Lifeline<TempQueue> _lifeline{this};
};

} // namespace RabbitMQ
