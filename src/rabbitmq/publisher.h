#pragma once
/*
 * A publisher thread ("publisher"): its own loop, broker connection and
 * throttled confirm channel (RabbitMQ::Base), carrying every publication of the
 * system: results to the success and failure queues, retries to the outbox, the
 * retries queue or a delayed queue, parked messages into temporary queues,
 * incoming mail to the inbox, local, reports and refused queues, and delivery
 * status notifications.
 *
 * Any thread may ask for a publication: the operation is built on the asking
 * thread and handed over under the base's mutex; the JSON work and the broker
 * I/O happen on the publisher thread. Every accepted publication ends in its
 * caller's onPublished or onFailed, also when the thread has stopped or never
 * takes it (then on the thread that finds out), and in the attempt or received
 * log. Built and destroyed by the publisher set; the destructor waits for every
 * confirmation before the connection closes.
 *
 * Every publication of the system: `PublishOperation` (one message or JSON record as a broker message: its JSON
 * text serialised once, as it is or gzip through one deflate stream per thread; content type, encoding, delivery
 * mode when persistent, reply-to, and for messages the attempt time as timestamp, the priority and `MessageHeaders`
 * "domain" and "tags"; published with confirms, then `Caller::onPublished` or `onFailed`, the owner's `onProcessed`
 * and `onCompleted`; a publication refused at once, lost with its channel or never run reports `onFailed` too, and
 * a lost retry or parked message clears its processed flag so that its delivery is requeued) over `Operation`,
 * `ExtOperation` (also a `Storage::StoreHandler`), `LastOperation`, with `Compressed`; `Publisher`, a "publisher"
 * thread over `Base` (operations built on the asking thread and handed over under the base's mutex; the routing of
 * results, retries, parked messages, intake and notifications; returned mandatory publications back to the outbox;
 * a stop waits for every confirmation; the "publisher" console event); `Publishers`, the set with the retry targets
 * and `Statistics`, the "rabbit-statistics" thread counting the retries that wait per second (`Counter`, a
 * 1024-second ring), per domain and per tag, and its console event; `toLog` hands a handled message's new results
 * to the hub's attempt log and a handled received record to its received log (neither on a set built without them);
 * without a message store every store request is refused and the MIME text travels inline.
 *
 * It links: status_base, threads, storage, email, database, log, network, amqp, config, global, foundation_event,
 * foundation_filter, foundation_json, foundation_logging.
 */
#include "database/atomicsharedpointer.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "rabbitmq/base.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/monitor.h"
#include "rabbitmq/publishoperation.h"
#include "rabbitmq/tempqueueproperties.h"
#include "rabbitmq/watchable.h"
#include "status/base/message.h"
#include "storage/safeclient.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace AMQP
{
class Message;
}

namespace Config
{
class Temporary;
}

namespace Log
{
class Attempts;
class Received;
} // namespace Log

namespace Rewrites
{
class Settings;
}

namespace RabbitMQ
{

class Handler;
class Outboxes;
class Statistics;
class TempQueue;
class Watchers;

class Publisher : public Base, public FlushOperation::Parent, public LastOperation::Parent, public Watchable
{
public:
    /**
     * Starts connecting and the thread. Nothing is owned; all must outlive the
     * publisher. The statistics and the logs may be null. The publisher's
     * message-store client runs on the publisher's loop over the store connection;
     * without one (null, or no "storage-address") every store request is refused
     * at once, so the MIME text travels inside the record.
     */
    Publisher(RabbitMQ::Parent *parent, const Outboxes &outboxes, Statistics *statistics, Watchers &watchers,
              Storage::Connection *storage, Log::Attempts *attempts, Log::Received *received,
              const Config::Rabbit &rabbit, const Config::Temporary &temporary, const Config::Email &email,
              const std::shared_ptr<const Rewrites::Settings> &rewrites);
    /// Owning thread: stops, then deletes what is left of its temporary queues.
    ~Publisher() override;

    /**
     * Owning thread: waits until every publication is confirmed or lost, then closes and joins; what never went
     * out is failed. Idempotent. The messages its temporary queues handed out may still be held elsewhere (the
     * attempt log): they settle through those queues, which live until the destructor.
     */
    void stop();
    /// Owning thread: the stop's first half, without the wait; `stop` waits for the end.
    void ask();
    /**
     * Any thread, at the program's stop: the temporary queues end as they may at a stop (TempQueue::end), and the
     * flushes under way stop taking records (FlushOperation::end), all at once, without the pace.
     */
    void end();

    /// The seconds from the stop on the thread until it ends whatever it still waits for (a test seam).
    static double grace;
    /// The seconds from the program's stop (`end`) until a publisher that the broker leaves waiting ends whatever it
    /// still waits for, though the program may still publish: the SMTP sessions' grace, since a session waits for
    /// its publications and the publishers stop only after the sessions have gone.
    static double patience;

    /// Owning thread, after `stop`: the messages parked into its temporary queues that never went out are let go.
    void abandon();

    // Publications, any thread. True: the outcome comes through the caller (which may be null) and the
    // logs, possibly before the call returns. False: nothing was published and no callback comes.

    /// A retry: `attempted` through the message's retries key, else to the target of the delay.
    bool toOutbox(const std::shared_ptr<Email::Message> &message, bool attempted, long delay, Caller *caller = nullptr);
    /// False without a success key (the message is written to the attempt log).
    bool toSuccess(const std::shared_ptr<Email::Message> &message, Caller *caller = nullptr);
    /// False without a failure key (the message is written to the attempt log).
    bool toFailures(const std::shared_ptr<Email::Message> &message, Caller *caller = nullptr);
    /// A parked message into the temporary queue `routingkey`; `parent` (the queue) counts it.
    void toTemporary(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                     const std::string &routingkey, Caller *caller = nullptr);
    bool toInbox(const Norvander::JSON::Value &json, Caller *caller = nullptr);
    /// `routingkey` empty: rabbitmq-local.
    bool toLocal(const std::string &routingkey, const Norvander::JSON::Value &json, Caller *caller = nullptr);
    bool toRefused(const Norvander::JSON::Value &json, Caller *caller = nullptr);
    bool toReports(const Norvander::JSON::Value &json, Caller *caller = nullptr);
    /// `routingkey` null or empty: rabbitmq-dsn.
    bool toDeliveryStatusNotifications(const char *routingkey, const Norvander::JSON::Value &json,
                                       Caller *caller = nullptr);
    /// False, with a warning, when rabbitmq-dsn is empty.
    bool toDeliveryStatusNotifications(const Norvander::JSON::Value &json, Caller *caller = nullptr);

    /**
     * Any thread: a new temporary queue for the parking place with base name `name`,
     * handed to the thread, which starts it. Returned at once, not owned: it deletes
     * itself after its flush, or this publisher deletes it when it goes.
     */
    TempQueue *temporary(const std::string &name, RabbitMQ::Handler *handler, uint64_t qos);
    /// Publisher thread: empties the named temporary queue into the outbox and deletes it, on the queue's own channel.
    void flush(const std::string &name, std::unique_ptr<AMQP::TcpChannel> channel);
    /// Publisher thread: the flush has ended; the name may be chosen again.
    void onFlushed(const std::string &name) override;
    /// Publisher thread (or the destructor): a temporary queue is being destroyed.
    void onTempQueueRemoved(TempQueue *queue);

    bool hasRefused() const;
    bool hasReports() const;

    /// Any thread: the results a message gained since it was taken in, to the attempt log when there is one.
    void toLog(const std::shared_ptr<const Email::Message> &message);
    /// Any thread: the record to the received log when there is one.
    void toLog(const Norvander::JSON::Value &json);

    /// Any thread: the rewrite settings for the temporary queues of this publisher.
    void assign(const std::shared_ptr<const Rewrites::Settings> &rewrites) { _rewrites.store(rewrites); }
    std::shared_ptr<const Rewrites::Settings> rewrites() const { return _rewrites.load(); }

    /// Publisher thread, once a second while watched: the "publisher" event.
    void onOutdated(Watchers &watchers) override;
    void onCompleted(Operation *operation) override;
    void onProcessed(const std::shared_ptr<const Email::Message> &message) override;
    void onProcessed(const Norvander::JSON::Value &json) override;
    /// The connection failed: reported once; what waits or comes later fails.
    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onClosed(AMQP::TcpConnection *connection) override;

    /// Publications started by this publisher and not completed.
    uint64_t inflight() const { return _inflight.load(); }

protected:
    void onSynchronize() override;

private:
    /// A returned publication (a temporary queue that is gone) goes to the outbox once, untracked.
    void onBounced(const AMQP::Message &message, int16_t code, const std::string &text);

    /// `kind` ("outbox") makes the publication returnable, sent again once to the outbox when its queue is missing;
    /// `expiring` (a parked message) gives it its deadline as its lifetime there.
    bool publish(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                 const std::string &exchange, const char *routingkey, const std::string &replyto, int flags,
                 Caller *caller, bool requeue, const char *kind = nullptr, bool expiring = false);
    /// `kind` ("dsn") with the configured key of its kind makes the publication a returnable result.
    bool publish(const Norvander::JSON::Value &json, const char *routingkey, Caller *caller,
                 const char *kind = nullptr);
    /// `kind` is "success" or "failure", `configured` the configured queue of that kind.
    bool toFeedback(const char *routingkey, const std::shared_ptr<Email::Message> &message, Caller *caller,
                    const char *kind, const std::string &configured);
    /// Hands the operation to the thread, or fails it here when the thread takes nothing any more.
    bool schedule(ExtOperation *operation);
    /**
     * Asks the message store to keep a text for `ttl` plus "storage-ttl" seconds,
     * with the operation as handler, which then goes on on the publisher thread.
     * The text is the record's own (a string as it is, another value as its JSON
     * text), kept alive by the operation. Without a store every request is refused
     * at once (false).
     */
    bool store(ExtOperation *operation, const Norvander::JSON::Value &text, long ttl);
    /// Removes a stored text, without a callback; nothing without a store.
    void unstore(const char *key);
    /// Whether "storage-policy" asks for incoming records or outgoing messages to be stored.
    bool storing(bool incoming) const;
    /// Publisher thread: the stop was asked and nothing is in flight any more.
    void close();
    /// Publisher thread: nothing in flight, and no temporary queue that may still start a flush.
    bool idle() const;
    /// Publisher thread: what `end` asks, once.
    void endParking();
    /// Publisher thread, at the stop's grace: every temporary queue and flush ends now, and the connection closes
    /// without waiting for the broker.
    void onOverdue();

    /// The stop's grace on the publisher's loop.
    class Overdue : public Norvander::Event::TimerHandler
    {
    public:
        explicit Overdue(Publisher *publisher) : _publisher(publisher) {}

    private:
        void onExpired() override { _publisher->onOverdue(); }
        Publisher *_publisher;
    };
    bool onThread() const { return std::this_thread::get_id() == _self.load(); }

    Storage::Connection *_storage;
    /// Made before the thread starts and freed after it ended.
    Storage::SafeClient _store;
    const Outboxes &_outboxes;
    Statistics *_statistics;
    const Config::Temporary &_temporary;
    Watchers &_watchers;
    TempQueueProperties _properties;
    /// Guarded by the base's mutex.
    std::vector<ExtOperation *> _operations;
    /// New temporary queues, guarded by the base's mutex.
    std::vector<TempQueue *> _newqueues;
    /// Publisher thread: the started temporary queues that still live.
    std::set<TempQueue *> _tempqueues;
    /// Publisher thread: the flushes under way, by queue name.
    std::map<std::string, FlushOperation *> _flushes;
    std::atomic<bool> _ending = false;
    /// Publisher thread: `endParking` has run.
    bool _ended = false;
    Overdue _overdue{this};
    Norvander::Event::TimerWatcher _grace{nullptr, 0, 0, &_overdue};
    /// Publisher thread: the stop has flushed the temporary queues.
    bool _stopping = false;
    /// Owning thread: the stop was asked.
    bool _asked = false;
    /// Set under the base's mutex once the wake-up is stopped for good: later hand-overs fail at once.
    bool _closed = false;
    /// Publisher thread: the connection's close has been asked.
    bool _closing = false;
    /// The grace ran out: the connection ended without the broker's answer, which is no failure of the broker's.
    bool _overdone = false;
    /// Publisher thread: onSynchronize runs the operations it took, which must keep their order.
    bool _synchronizing = false;
    std::atomic<uint64_t> _pending = 0;
    std::atomic<uint64_t> _inflight = 0;
    Log::Attempts *const _attempts;
    Log::Received *const _received;
    std::thread _thread;
    /// Set by the thread itself, so that no thread reads `_thread` while the constructor still assigns it.
    std::atomic<std::thread::id> _self;
    AtomicSharedPointer<const Rewrites::Settings> _rewrites;
    Monitor _monitor;
};

} // namespace RabbitMQ

namespace Events
{

/// A publisher's counts: its connection's local "address", the "publish" operations waiting and those in "storage".
class Publisher : public Message
{
public:
    Publisher(const std::string &address, uint64_t waiting, int64_t storage);
    ~Publisher() override = default;
};

} // namespace Events
