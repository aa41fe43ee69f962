#pragma once
/*
 * The in-memory message queue of one destination (a domain group as a whole,
 * one sending IP, one pool or one set of allowed source IPs towards a domain
 * group). It keeps about ten seconds of its current outflow in memory and parks
 * the rest in a temporary broker queue of its own, which hands the messages back
 * when room is made. Its owner runs it; it then tries its messages one by one
 * through the routing decision in idle time of the main loop.
 *
 * Main loop only. Owners: the sending MTA and pool objects towards a domain
 * group and the fractured queue of a domain group; each is the queue's handler
 * and outlives it.
 *
 * The queues of the delivery state (namespace `Status`, main loop unless said), built: `Throughput<10>` (a queue's
 * outflow estimate over ten whole seconds of the loop's clock, single precision: counting, the per-second fold, the
 * estimate of a young queue, the merge into a queue taking over) and `queueLimits` (ten seconds of outflow rounded,
 * at most the maximum, never below one; low mark 80 %); `Queue` with its `Handler` (the deliverables of one
 * destination in arrival order; a 1-second timer that fails what waited past its deadline through the group, folds the
 * outflow and sets limit, low mark and the parking queue's prefetch, parking the excess from the back; `append` parks
 * while paused, parks an outbox message at the low mark once a broker queue exists, and makes room in a full queue with
 * the oldest outbox message without results; a full `prepend` parks the last; the extracting operations count the
 * outflow and end parking when nothing is left anywhere; the idle pass tries one message per key of tried pairs and
 * allowed IPs, and stops and tells the owner when none could go; a parked message back in an empty queue ends parking;
 * `transfer` hands its broker queue only to a queue that does not park, merges the outflow and drops its messages; a
 * pause stops the broker queue handing back, and without a maximum the end of a pause flushes what it parked),
 * `FracturedQueue` (the main queue and a sub-queue per allowed source-IP set, made paused while the group is, with an
 * index by local address that `extract_one` reads from a random start before the main queue; the group hears once of
 * the first queue parking, of the last flushed and of the last running stopped; `cleanup` keeps what still holds or
 * parks, `transfer` moves new sets with their index entries and merges shared ones; the group's sub-queues that go are
 * flushed and stopped first so the counts stay true), `Validator` (made by a domain group for a message not yet
 * validated and handed to the message's handler as a worker job; it takes the sending MTA's facts on the main loop when
 * made, so that the worker never reads the set of sending MTAs; on the worker an `Email::Loader` loads the body: a
 * failure appends a fatal untried result of the loader's state and code, a reschedule marks the message processed and
 * sends it back to the outbox after the store's delay; `report()` on the main loop hands a loaded message to the
 * group's `validated` with its intake stage, or counts the others in the group's nobody counter, lowers the group's
 * count under validation and deletes it, which keeps the group from cleanup meanwhile), `Paused` (the pauses of one
 * node, the root's delivery-wide set among them: this server's pauses before the cluster's, each tag its first pause,
 * the everything flag; the shape-only change test) with `PauseChanges` ("paused" and "resumed" of a change), `Errors`
 * and `Error` (owned list, untagged and per-tag indexes; equal in any order). What the queues and the validator reach
 * above them is declared in owner.h; the events, counters and watchables they raise are the monitors' and the
 * counters' (status/monitors/, status/counters/).
 *
 * It is the library status_queues, which links: status_monitors, status_counters, status_base, threads, email,
 * result, rabbitmq, local, dns, foundation_event, foundation_toolbox, foundation_json.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/handler.h"
#include "rabbitmq/temporary.h"
#include "status/base/deliverable.h"
#include "status/queues/throughput.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Email
{
class Ips;
class Message;
} // namespace Email

namespace Norvander::Dns
{
class IpAddress;
}

namespace RabbitMQ
{
class Connection;
}

namespace Status
{

class Context;
class QueueGroup;
class QueueRoot;
class Tag;

class Queue : public RabbitMQ::Handler, public Norvander::Event::IdleHandler, public Norvander::Event::TimerHandler
{
public:
    /// What the owner hears of its queue; the defaults do nothing.
    class Handler
    {
    public:
        /// The queue starts parking: its broker queue is about to be made.
        virtual void onOverflow(Queue *queue) { (void)queue; }
        /// Parking ended: the parked messages came back and the broker queue was let go.
        virtual void onFlushed(Queue *queue) { (void)queue; }
        /// A pass of idle-time processing found nothing it could send, and stopped.
        virtual void onStopped(Queue *queue) { (void)queue; }

    protected:
        ~Handler() = default;
    };

    using Predicate = std::function<bool(const Email::Deliverable &)>;

    /// Every form starts the 1-second timer on the context's loop. Without a group the
    /// queue cannot process; its parking queue is "parking".
    Queue(QueueRoot *root, Handler *handler, unsigned long maximum);
    /// Parking queue "to:" + the group's name.
    Queue(QueueRoot *root, Handler *handler, QueueGroup *group, unsigned long maximum);
    /// Parking queue "from:" + the address text + " to:" + the group's name.
    Queue(QueueRoot *root, Handler *handler, const Norvander::Dns::IpAddress &ip, QueueGroup *group,
          unsigned long maximum);
    /// Parking queue "from:" + the set's JSON array text + " to:" + the group's name.
    Queue(QueueRoot *root, Handler *handler, const Email::Ips &ips, QueueGroup *group, unsigned long maximum);
    /// Parking queue "from:" + the pool's name + " to:" + the group's name.
    Queue(QueueRoot *root, Handler *handler, const std::string &pool, QueueGroup *group, unsigned long maximum);
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    /// A parked message comes back: to the root, republished when the root refuses it.
    void onReceived(RabbitMQ::Connection *connection, const std::shared_ptr<Email::Message> &message) override;
    /// One message per call.
    void onIdle() override;
    using TimerHandler::onExpired;
    /// Every second: `expire` and `update`.
    void onExpired() override;
    /// Stops both watchers, flushes the parking queue and drops the messages in memory.
    virtual ~Queue();

    /// At the back, or parked while paused or full.
    void append(const Email::Deliverable &deliverable);
    /// At the front (a message that a connection gave back); parks the last one when full. Always true.
    bool prepend(const Email::Deliverable &deliverable);
    /// The frontmost message that satisfies the predicate; empty when none.
    Email::Deliverable extract_one(const Predicate &predicate);
    Email::Deliverable extract_front();
    Email::Deliverable extract_back();
    bool remove_one(const Predicate &predicate);
    /// The number removed; the order of the rest is kept.
    size_t remove_if(const Predicate &predicate);
    size_t remove_count(const Predicate &predicate, size_t count);
    size_t remove_until(const Predicate &predicate);
    /// The routing decision for one message; true when it left the queue's hands.
    bool process(const Email::Deliverable &deliverable);
    /// Starts processing in idle time; whether processing is pending.
    bool run();
    /// Recomputes the limit, the low mark and the prefetch, and parks the excess.
    void update();
    /// What waits past its deadline fails now, whatever holds the destination back (a pause, a back-off).
    void expire();
    /// 0: no maximum (and the parking queue is flushed).
    void limit(unsigned long maximum);
    void paused(bool paused);
    void park(const Email::Deliverable &deliverable);
    /// Ends parking: the parked messages come back and the broker queue is let go.
    void flush();
    /// Ends parking when nothing is left.
    void cleanup();
    /// Drops every message in memory; with `flush` also ends parking.
    void release(bool flush);
    void release(const Tag &tag);
    /// Hands the parking place and the throughput to `other` and drops the messages in memory.
    void transfer(Queue &other);
    /// Whether no message in memory may be sent from the local address.
    bool empty(const Norvander::Dns::IpAddress &local) const;
    size_t inmemory(const Tag &tag) const;
    /// Calls `callback` with (tag, 1) for every tag of every message in memory; the number of messages.
    size_t inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const;

    size_t size() const { return _messages.size(); }
    bool empty() const { return _messages.empty(); }
    const std::deque<Email::Deliverable> &messages() const { return _messages; }
    RabbitMQ::Temporary &parking() { return _parking; }
    const RabbitMQ::Temporary &parking() const { return _parking; }
    QueueGroup *group() const { return _group; }
    Handler *handler() const { return _handler; }
    /// A merge gives the queue to another group and owner.
    void assign(QueueGroup *group, Handler *handler)
    {
        _group = group;
        _handler = handler;
    }
    bool paused() const { return _paused; }
    unsigned long maximum() const { return _maximum; }
    unsigned long limit() const { return _limit; }
    /// From how many messages in memory new arrivals from the outbox are parked once the queue parks.
    unsigned long low() const { return _low; }
    const Throughput<10> &throughput() const { return _throughput; }
    /// Whether idle-time processing is pending.
    bool running() const { return _idle.loop() != nullptr; }

private:
    /// The loop's time in whole seconds.
    int64_t now() const;
    /// Takes the message out, counting it in the throughput.
    Email::Deliverable take(std::deque<Email::Deliverable>::iterator position);
    /// Ends parking once nothing is left in memory or in the broker.
    void drained();

    QueueRoot *_root;
    /// The root's shared services, as `_root` gives them.
    Context *_context;
    /// Null only for the queue without a group.
    QueueGroup *_group;
    Handler *_handler;
    /// Front: the oldest.
    std::deque<Email::Deliverable> _messages;
    Norvander::Event::IdleWatcher _idle;
    Norvander::Event::TimerWatcher _timer;
    bool _paused = false;
    uint64_t _maximum;
    uint64_t _limit;
    uint64_t _low = 0;
    Throughput<10> _throughput;
    RabbitMQ::Temporary _parking;
};

} // namespace Status
