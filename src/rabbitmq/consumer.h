#pragma once
/*
 * An outbox consumer thread ("consumer"): its own loop and broker connection
 * (RabbitMQ::Base), consuming rabbitmq-queue within the prefetch window that
 * the hub gives it. Each delivery is assembled as it arrives (gzip decoded,
 * JSON parsed), becomes an Email::Message with the consumer as its handler, and
 * goes to the hub, which passes it on to the delivery state on the main loop.
 * A delivery whose timestamp lies ahead is not built but sent into the delayed
 * queue that holds it for the rest of its wait (RabbitMQ::Republisher).
 *
 * The window is each broker consumer's own prefetch (quorum queues refuse a
 * channel-wide one), which the broker fixes when the consumer starts. So a
 * window that must change takes a new consumer on the same channel: the old one
 * is cancelled, what it handed out is settled as usual, and the new one gets
 * what the window leaves beside those; a later one takes more as they go.
 *
 * As the messages' handler it is called from any thread: settlements are
 * queued under the base's mutex and sent on the consumer's own thread, which
 * alone touches the channel, as few acknowledgements as their order allows
 * (RabbitMQ::Settlements); publications go to the next publisher. A message
 * it made is also destroyed there, whichever thread lets go of it last: the
 * memory goes back to the allocator's arena of the thread that took it, and
 * the threads that finish messages (the attempt log's writer, the SMTP
 * workers) never wait on that arena's lock.
 */
#include "database/atomicsharedpointer.h"
#include "email/handler.h"
#include "foundation/event/timer.h"
#include "rabbitmq/base.h"
#include "rabbitmq/decompressor.h"
#include "rabbitmq/monitor.h"
#include "rabbitmq/republisher.h"
#include "rabbitmq/settlements.h"
#include "rabbitmq/watchable.h"
#include "status/base/message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace AMQP
{
class MetaData;
}

namespace Rewrites
{
class Settings;
}

namespace RabbitMQ
{

class Handler;
class Publishers;
class Watchers;

class Consumer : public Base, public Email::Handler, public Watchable, private Norvander::Event::TimerHandler
{
public:
    /// What the consumer is asked to be (any thread, through `change`).
    enum OuterState : int
    {
        consume = 0,
        pause = 1,
        /// cancel, wait until every message in flight is settled, close
        close = 2,
        /// cancel and close without waiting
        closeNow = 3,
    };
    /// What the broker consumer is (consumer thread only).
    enum InnerState : int
    {
        starting = 0,
        consuming = 1,
        cancelling = 2,
        idle = 3,
    };

    /**
     * Connects and starts the thread; the consumer does not consume until asked
     * (`change(consume)`). Nothing is owned; all must outlive the consumer.
     */
    Consumer(Parent *hub, RabbitMQ::Handler *receiver, Publishers &publishers, Watchers &relay,
             const Config::Rabbit &rabbit, const Config::Email &email,
             const std::shared_ptr<const Rewrites::Settings> &rewrites);
    /// Closes at once and joins the thread.
    ~Consumer() override;
    /// Main loop: closes at once and waits until the thread has ended.
    void join();

    /// Any thread.
    void change(OuterState state);
    /// Any thread: the prefetch window wanted from now on.
    void qos(unsigned long window);
    /// Any thread: the rewrite rules of the messages consumed from now on.
    void assign(const std::shared_ptr<const Rewrites::Settings> &rewrites) { _rewrites.store(rewrites); }

    /// Deliveries taken in and not yet acknowledged or rejected.
    long inflight() const { return _inflight.load(); }

    /// Any thread: the last reference to a message made here went; it is destroyed on the consumer thread.
    void release(Email::Message *message);

    // As the handler of its messages, any thread.
    void ack(unsigned long tag) override;
    void reject(unsigned long tag) override;
    void keep(unsigned long tag) override;
    bool outbox() const override { return true; }
    bool gone() const override { return _gone.load(); }
    void onJob(Threads::Worker *job) override;
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay) override;
    void toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record) override;
    void toFailures(const std::shared_ptr<Email::Message> &message) override;
    void toSuccess(const std::shared_ptr<Email::Message> &message) override;

    /// Consumer thread, once a second while watched: the "consumer" event.
    void onOutdated(Watchers &relay) override;
    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onClosed(AMQP::TcpConnection *connection) override;

    /// How long a close waits for the broker: its cancel, and the settlements of what was handed out. The broker
    /// takes back what is unsettled when the connection ends.
    static constexpr double grace = 3.0;

protected:
    void onSynchronize() override;

private:
    void startConsumer();
    /// `replacing`: only to start another consumer with another window.
    void cancelConsumer(bool replacing = false);
    void closeConnection(bool immediate);
    void onStarted(const std::string &tag);
    void onCancelled();
    /// The broker cancelled the consumer: a warning, then a new one once the queue is back.
    void onDropped();
    /// Tries whether the queue is back, and consumes it again when it is.
    void comeBack();
    /// The close's grace ran out: the connection ends without the broker's answer.
    void abandon();
    void onMessageStarted();
    void onMessageHeaders(const AMQP::MetaData &metadata);
    void onMessageData(const char *data, size_t size);
    void onMessageComplete(uint64_t tag);
    void onChannelError(const char *message);
    /// The connection or the channel is gone, and with it every delivery and consumer.
    void forget();
    /// Deliveries may be taken: consuming, or cancelled only to make room for a consumer with another window.
    bool accepting() const { return _inner == consuming || (_inner == cancelling && _replacing); }
    /// Consuming is asked: a consumer, replaced when the window is no longer what it can hold.
    void steer();
    /// A delivery the broker counts as the program's is settled here.
    void settled(uint64_t tag);
    /// An early delivery goes back to the delayed queues; settled once the broker has it.
    void republish(uint64_t tag);
    /// The delivery as a message, handed to the hub.
    void construct(uint64_t tag);
    /// The message, or null when the record cannot become one; a member it cannot read goes into "delivery".
    std::shared_ptr<Email::Message> make(Norvander::JSON::Value &record, uint64_t tag, bool &refused);
    /// What identifies the delivery being received, for the record of one that cannot be taken as it came.
    Norvander::JSON::Value identification() const;
    /// The same for a log line.
    std::string described() const;
    /// Consumer thread: destroys the released messages.
    void destroy(std::vector<Email::Message *> &messages);
    /// What is settled goes to the broker, as far as the order of the deliveries allows.
    void settle();
    /// The settlements waiting behind an open delivery have waited long enough.
    void onExpired() override { settle(); }

    RabbitMQ::Handler *_receiver;
    unsigned char _priority = 0;
    /// The properties of the delivery being received that tell it from others, when it has them.
    std::optional<std::string> _messageId;
    std::optional<std::string> _correlationId;
    Decompressor _decompressor;
    Republisher _republisher;
    Publishers *_publishers;
    Watchers *_relay;
    std::string _tag;
    std::atomic<long> _inflight = 0;
    /// The connection or the channel is gone: its deliveries are the broker's again.
    std::atomic<bool> _gone = false;
    std::atomic<uint64_t> _wanted;
    /// The prefetch of the broker consumer that is starting, consuming or cancelling; 0 when there is none.
    uint64_t _prefetch = 0;
    /// Deliveries the broker counts as the program's: unsettled here, kept, or on their way back to the delayed
    /// queues.
    uint64_t _held = 0;
    /// Those of them handed out before the present consumer started (their tags are below `_from`).
    uint64_t _old = 0;
    /// The first delivery tag of the present consumer, and the last one the channel delivered.
    uint64_t _from = 0;
    uint64_t _last = 0;
    /// The present consumer is being cancelled to be replaced: what it still hands out is taken.
    bool _replacing = false;
    InnerState _inner = idle;
    /// Guarded by the base's mutex, with the tag lists.
    OuterState _outer = pause;
    std::vector<uint64_t> _acks;
    std::vector<uint64_t> _rejects;
    std::vector<uint64_t> _kept;
    std::vector<Email::Message *> _released;
    /// The thread has ended: a message released now is destroyed at once by the releasing thread.
    bool _ended = false;
    /// The consumer thread's end was already told to the hub.
    bool _finished = false;
    /// The connection's close has been asked.
    bool _closing = false;
    /// The close's grace ran out: the connection was ended without the broker's answer, which is no failure.
    bool _abandoned = false;
    /// The broker cancelled the consumer and its queue is not back yet: no consume until it is.
    bool _waiting = false;
    /// Tries since the broker cancelled it.
    int _attempts = 0;
    /// Consumer thread only.
    Settlements _settlements;
    Norvander::Event::Timer _linger;
    /// A timer's expiry as a call of one of the consumer's own functions.
    class Call : public Norvander::Event::TimerHandler
    {
    public:
        Call(Consumer *consumer, void (Consumer::*function)()) : _consumer(consumer), _function(function) {}
        void onExpired() override { (_consumer->*_function)(); }

    private:
        Consumer *_consumer;
        void (Consumer::*_function)();
    };
    /// Runs the next try of a consumer that the broker cancelled.
    Call _comeback;
    Norvander::Event::Timer _retry;
    /// Ends the connection of a close that the broker has not answered within the grace.
    Call _giveup;
    Norvander::Event::Timer _overdue;
    Monitor _monitor;
    std::thread _thread;
    AtomicSharedPointer<const Rewrites::Settings> _rewrites;
};

} // namespace RabbitMQ

namespace Events
{

/// An outbox consumer: its connection's local "address", its "tag", its "queue" and the messages "loaded".
class Consumer : public Message
{
public:
    Consumer(const std::string &address, const std::string &tag, const std::string &queue, long loaded);
    ~Consumer() override = default;
};

} // namespace Events
