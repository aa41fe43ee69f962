#pragma once
/*
 * The broker layer (namespace `RabbitMQ`): `Verifier` (the handler of every broker connection over
 * `AMQP::LibEvHandler`: a broker certificate that does not verify or does not name the host, an address through its
 * IP alternative names, is reported line by line with `X509Name` blocks and refused, or accepted when verification
 * is off; `printable` addresses for log lines), `LibEv` (the life of one connection passed to its owner), `Base` (a
 * broker thread's loop, connection, channel and throttled confirm channel; the first failure reported to the hub
 * once), the hub `Connection` on the main loop (it opens the attempt log "send" and the received log through the
 * application's `Log::Files` before any broker thread starts and closes them after its publishers and before its
 * consumers, since a queued attempt holds its message; `Parent` for the broker threads, `ExtendedHandler` for the
 * application, `Consumed` records handed over under its mutex and passed on, rescheduled or rejected with requeue;
 * the outbox prefetch window; pause, resume, stop) with the console-event relay `Watchers` (`Watchable` objects
 * reporting once a second through their `Monitor`), the queue-name registry `Locks`, the body `Decompressor` (plain
 * or gzip body frames into one JSON record); the hub builds the publisher set and "rabbitmq-consumers" outbox
 * consumers, `Consumer` (a "consumer" thread over `Base`: consumes rabbitmq-queue with manual acknowledgements in
 * the window the hub gives it, sent channel-wide and capped at 65535; each delivery assembled by its `Decompressor`
 * into an `Email::Message` whose `Email::Handler` it is, handed to the hub; acknowledgements and rejections queued
 * under its mutex from any thread and sent on its own; a record that cannot become a message rejected without
 * requeue; outer states consume, pause, close, close now and inner states starting, consuming, cancelling, idle;
 * the "consumer" console event) with its `Republisher` (a delivery whose timestamp lies ahead goes unchanged, body,
 * encoding, timestamp, priority and headers, into the delayed queue that covers its wait, acknowledged after the
 * broker's confirmation, and is counted in the retry statistics); and what the delivery state sees of it:
 * `Handler`, `Watcher`, the parking handles `Parking` and `Temporary` (declared; one temporary broker queue made on
 * the first message parked; qos, flush, assign, size).
 *
 * It links: status_base, threads, email, amqp, openssl, dns, config, global, foundation_event, foundation_filter,
 * foundation_json, foundation_logging, foundation_toolbox.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/handler.h"
#include "rabbitmq/parent.h"
#include "rabbitmq/watchers.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Config
{
class File;
class Rabbit;
} // namespace Config

namespace Log
{
class Attempts;
class Files;
class Received;
} // namespace Log

namespace Norvander::Event
{
class Loop;
}

namespace Rewrites
{
class Settings;
}

namespace Storage
{
class Connection;
}

namespace Threads
{
class Pool;
}

namespace RabbitMQ
{

class Consumer;
class Publishers;

/// The application's view of the hub, on the main loop.
class ExtendedHandler : public Handler
{
public:
    /// A broker thread failed; called on every wake-up from then on, with the hub's lock released.
    virtual void onError(Connection *hub, const char *message) = 0;
    /// Every consumer has ended: the hub makes no further call.
    virtual void onClosed(Connection *hub) = 0;

protected:
    ~ExtendedHandler() = default;
};

/// One message on its way to the main loop. It holds the only reference: dropping the record releases the message.
class Consumed
{
public:
    Consumed(Handler *handler, std::shared_ptr<Email::Message> &&message)
        : handler(handler), message(std::move(message))
    {
    }
    Consumed(Consumed &&) = default;
    Consumed &operator=(Consumed &&) = default;
    virtual ~Consumed() = default;

    Handler *handler;
    std::shared_ptr<Email::Message> message;
};

/**
 * The hub: the one object through which the system uses the broker. Built,
 * driven and destroyed on the main loop, it is where the broker threads meet the
 * main loop: they hand it consumed messages, failures and the end of their work
 * (`RabbitMQ::Parent`, any thread), and it passes each message on to its receiver
 * on the main loop, or back to the broker when consumption is paused or stopped.
 * It spreads the outbox prefetch over the consumers and relays the broker
 * threads' console events.
 *
 * Owns the attempt and received log writers (which every publisher writes to),
 * the relay, the publisher set and the consumer threads. Does not own the
 * application, the configuration, the worker pool, the message store or the
 * open text logs, which must outlive it. The consumers are the handlers of the messages
 * they made: every such message must be released before the hub goes.
 */
class Connection : public Parent, private Norvander::Event::SyncHandler
{
public:
    /// 0 not consuming (also after a pause), 1 consuming, 2 stopped for good.
    enum State : int
    {
        paused = 0,
        consuming = 1,
        stopped = 2,
    };

    /**
     * On the main loop, `loop`, which it wakes for the hand-overs. Opens the
     * attempt log ("send" of the broker section) and the received log through
     * `files`, then starts the publisher threads and "rabbitmq-consumers"
     * consumer threads, which connect at once and consume only after `resume()`.
     * `pool` is only stored: it may be built after the hub. Throws when a log
     * file cannot be opened; nothing is left running then.
     */
    Connection(Norvander::Event::Loop *loop, ExtendedHandler *handler, Log::Files &files, Threads::Pool *pool,
               Storage::Connection *storage, const Config::File &config,
               const std::shared_ptr<const Rewrites::Settings> &rewrites = {});
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    /// After the main loop has ended: ends consumption, and releases what still waits (rejected with requeue).
    ~Connection() override;

    /// Main loop: start, pause and end the consumption of the outbox; each acts only in the states it leaves.
    void resume();
    void pause();
    void stop();

    void reserve(int count) override;
    void emit(Threads::Worker *worker) override;
    // named in full: inside the class, a bare Handler is the event library's base of SyncHandler
    void emit(RabbitMQ::Handler *handler, std::shared_ptr<Email::Message> &&message) override;
    void report(const char *message) override;
    void finish() override;
    /**
     * Any thread: takes the waiting messages of `handler` out (a parking place that
     * goes away) and sends each back to the outbox for its own time.
     */
    void remove(RabbitMQ::Handler *handler);

    State state() const { return _state; }
    /// The outbox prefetch each consumer is given.
    long window() const { return _window; }
    Watchers &relay() { return _relay; }
    /// The publisher set, through which the parking places make their temporary queues: the hub's own, or on a hub
    /// built without broker threads the one it was given (null until then).
    Publishers *publishers() const { return _publishers; }
    /// Main loop, before anything is parked, on a hub built without broker threads: a publisher set, not owned.
    void publishers(Publishers *publishers) { _publishers = publishers; }
    /// The hub's own log writers; null on a hub built without broker threads.
    Log::Attempts *attempts() const { return _attempts.get(); }
    Log::Received *received() const { return _received.get(); }
    std::list<Consumer> &consumers() { return _consumers; }

protected:
    /// A hub without broker threads (no publishers, no consumers), for a caller that drives it alone.
    struct Bare
    {
    };
    Connection(Bare, Norvander::Event::Loop *loop, ExtendedHandler *handler, Threads::Pool *pool,
               const Config::File &config);

    /// A consumer has started: the hub closes once every started consumer has called finish().
    void started() { _running.fetch_add(1); }

private:
    void onSynchronize() override;
    /// Wakes the main loop; the caller holds the mutex.
    void wake() { _wakeup.synchronize(); }
    /// The consumers' share of the outbox prefetch, after a reservation changed.
    void prefetch();
    /// Passes one record on to its receiver, or back to the broker.
    void pass(Consumed &record);

    ExtendedHandler *_handler;
    const Config::Rabbit *_rabbit;
    // before the publishers, which write to them until they are gone
    std::unique_ptr<Log::Attempts> _attempts;
    std::unique_ptr<Log::Received> _received;
    Watchers _relay;
    Publishers *_publishers = nullptr;
    State _state = paused;
    Norvander::Event::SyncWatcher _wakeup;
    std::mutex _mutex;
    std::vector<Consumed> _list;
    std::string _error;
    std::atomic<long> _running = 0;
    std::atomic<int> _reserved = 0;
    std::unique_ptr<Publishers> _owned;
    std::list<Consumer> _consumers;
    Threads::Pool *_pool;
    long _window;
};

} // namespace RabbitMQ
