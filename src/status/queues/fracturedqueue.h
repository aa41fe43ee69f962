#pragma once
#include "dns/ipaddress.h"
#include "email/ips.h"
#include "status/queues/owner.h"
#include "status/queues/queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Status
{

class Tag;

/**
 * The queue of a domain group for the messages that ask for no particular pool
 * or single sending IP. Messages that allow a set of several source IPs get one
 * sub-queue per distinct set; the others wait in the main queue. An index from
 * each local address to the sub-queues that allow it lets a free connection find
 * a message it may carry without scanning queues it may not. The domain group
 * owns it and hears once when the first of its queues starts parking, once when
 * the last has flushed and once when the last running queue has stopped.
 *
 * Main loop only. Changing operations visit the main queue first, then the
 * sub-queues in map order; running and counting visit the sub-queues first.
 */
class FracturedQueue : public Queue::Handler
{
public:
    /// What the owning domain group hears (the defaults do nothing), and what its queues read of it.
    class Handler : public QueueGroup
    {
    public:
        virtual void onOverflow(FracturedQueue *queue) { (void)queue; }
        virtual void onFlushed(FracturedQueue *queue) { (void)queue; }
        virtual void onStopped(FracturedQueue *queue) { (void)queue; }

    protected:
        ~Handler() = default;
    };

    /// The main queue parks in "to:" + the group's name; every sub-queue starts with `maximum`.
    FracturedQueue(QueueRoot *root, Handler *group, unsigned long maximum);
    FracturedQueue(const FracturedQueue &) = delete;
    FracturedQueue &operator=(const FracturedQueue &) = delete;

    void onOverflow(Queue *queue) override;
    void onFlushed(Queue *queue) override;
    void onStopped(Queue *queue) override;
    virtual ~FracturedQueue();

    /// To the sub-queue of the message's allowed source IPs (made when new), else to the main queue.
    void append(const Email::Deliverable &deliverable);
    bool prepend(const Email::Deliverable &deliverable);
    /// The sub-queue of an IP set, made and indexed when new.
    Queue *subqueue(const Email::Ips &ips);
    /// A message that may be sent from the local address and satisfies the predicate: the
    /// sub-queues that allow the address from a random start, then the main queue; empty when none.
    Email::Deliverable extract_one(const Norvander::Dns::IpAddress &local, const Queue::Predicate &predicate);
    /// The routing decision through the main queue.
    bool process(const Email::Deliverable &deliverable);
    /// Runs every queue; whether any has processing pending.
    bool run();
    void limit(unsigned long maximum);
    void paused(bool paused);
    bool empty() const;
    bool empty(const Norvander::Dns::IpAddress &local) const;
    size_t inmemory() const;
    /// Parked in the broker, over all queues.
    size_t inrabbit() const;
    size_t inmemory(const Tag &tag) const;
    size_t inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const;
    /// In memory plus parked.
    size_t total() const;
    void release(const Tag &tag);
    /// The main queue's `release(flush)`; with true the sub-queues are destroyed, else they drop their messages.
    void release(bool flush);
    /// Destroys every sub-queue and empties the index.
    void clear();
    /// Removes the first index entry of the address that points to the queue.
    void remove(const Norvander::Dns::IpAddress &local, Queue *queue);
    /// Ends idle parking and removes the sub-queues that hold and park nothing.
    void cleanup();
    /// Moves everything into the queue of the group this one's group merges into.
    void transfer(FracturedQueue &other);

    Queue &mainQueue() { return _main; }
    const Queue &mainQueue() const { return _main; }
    bool paused() const { return _paused; }
    const std::map<Email::Ips, std::unique_ptr<Queue>> &subqueues() const { return _subqueues; }
    /// The sub-queues that allow the local address, in index order.
    std::vector<Queue *> indexed(const Norvander::Dns::IpAddress &local) const;
    /// The owning domain group's view.
    Handler *handler() const;

private:
    QueueRoot *_root;
    Handler *_group;
    Queue _main;
    std::map<Email::Ips, std::unique_ptr<Queue>> _subqueues;
    /// Never points to a destroyed sub-queue; equal addresses in insertion order.
    std::multimap<Norvander::Dns::IpAddress, Queue *> _index;
    bool _paused = false;
    uint64_t _maximum;
    /// Queues whose idle processing is pending.
    uint64_t _running = 0;
    /// Queues that have started parking and not yet flushed.
    uint64_t _overflowing = 0;
};

} // namespace Status
