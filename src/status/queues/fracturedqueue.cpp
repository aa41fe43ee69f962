/*
 * Spreads a group's messages over a main queue and one sub-queue per set of allowed source IPs,
 * and lets a connection take from those that fit its address. The map owns the sub-queues while
 * the index holds plain pointers to them, so index entries must go before their queue does.
 * Parking and processing events from the queues are counted, and the group hears only when a count
 * leaves or reaches zero. A merge moves messages and sub-queues to another such queue and then
 * sets the counts of both sides right.
 */
#include "status/queues/fracturedqueue.h"

#include "email/message.h"
#include "foundation/toolbox/random.h"

#include <iterator>

namespace Status
{

// _main is declared before _maximum and so is built first; it must take the limit from the
// parameter, as the member has no value yet.
FracturedQueue::FracturedQueue(QueueRoot *root, Handler *group, unsigned long maximum)
    : _root(root), _group(group), _main(root, this, group, maximum), _maximum(maximum)
{
}

FracturedQueue::~FracturedQueue() = default;

FracturedQueue::Handler *FracturedQueue::handler() const
{
    return _group;
}

void FracturedQueue::onOverflow(Queue *)
{
    // With two queues parking the count goes 0, 1, 2 and the group hears at the first step only;
    // on the way back it hears at 1 to 0.
    if (_overflowing++ == 0 && handler() != nullptr) handler()->onOverflow(this);
}

// A count already set back by a merge's recount is not taken below zero.
void FracturedQueue::onFlushed(Queue *)
{
    if (_overflowing == 0) return;
    if (--_overflowing == 0 && handler() != nullptr) handler()->onFlushed(this);
}

void FracturedQueue::onStopped(Queue *)
{
    // run starts this count afresh, and a stop that arrives at zero is ignored, since the unsigned
    // count would wrap around.
    if (_running == 0) return;
    if (--_running == 0 && handler() != nullptr) handler()->onStopped(this);
}

Queue *FracturedQueue::subqueue(const Email::Ips &ips)
{
    auto found = _subqueues.find(ips);
    if (found != _subqueues.end()) return found->second.get();
    auto queue = std::make_unique<Queue>(_root, this, ips, _group, _maximum);
    // a group held back holds back the sets that first show up while it is
    if (_paused) queue->paused(true);
    // Taken before the move below, which leaves the local pointer null.
    Queue *made = queue.get();
    _subqueues.emplace(ips, std::move(queue));
    // One entry per address: a set of two addresses gives one sub-queue that is found under
    // either.
    for (const auto &address : ips.set())
        _index.emplace(address, made);
    return made;
}

void FracturedQueue::append(const Email::Deliverable &deliverable)
{
    const Email::Ips &ips = deliverable.message()->ips;
    if (ips.empty()) return _main.append(deliverable);
    subqueue(ips)->append(deliverable);
}

bool FracturedQueue::prepend(const Email::Deliverable &deliverable)
{
    const Email::Ips &ips = deliverable.message()->ips;
    if (ips.empty()) return _main.prepend(deliverable);
    return subqueue(ips)->prepend(deliverable);
}

Email::Deliverable FracturedQueue::extract_one(const Norvander::Dns::IpAddress &local,
                                               const Queue::Predicate &predicate)
{
    auto [first, last] = _index.equal_range(local);
    const auto count = static_cast<size_t>(std::distance(first, last));
    // Also keeps the modulo below from dividing by zero.
    if (count == 0) return _main.extract_one(predicate);
    // a random start spreads the connections of one address over the sets that allow it
    auto start =
        std::next(first, static_cast<std::ptrdiff_t>(static_cast<size_t>(Norvander::Toolbox::Random::rand()) % count));
    // With three sub-queues and a start at the second, the order is second, third, first, then the
    // main queue. Each is tried at most once, and an empty result means that it had nothing
    // suitable.
    for (auto entry = start; entry != last; ++entry)
        if (Email::Deliverable taken = entry->second->extract_one(predicate); !taken.empty()) return taken;
    for (auto entry = first; entry != start; ++entry)
        if (Email::Deliverable taken = entry->second->extract_one(predicate); !taken.empty()) return taken;
    return _main.extract_one(predicate);
}

bool FracturedQueue::process(const Email::Deliverable &deliverable)
{
    return _main.process(deliverable);
}

bool FracturedQueue::run()
{
    // Counted anew from what each queue returns, so every queue has to be run, even after one has
    // said yes. The count is the number of stops to wait for before the group hears.
    _running = 0;
    for (auto &[ips, queue] : _subqueues)
        if (queue->run()) ++_running;
    if (_main.run()) ++_running;
    return _running != 0;
}

void FracturedQueue::limit(unsigned long maximum)
{
    if (maximum == _maximum) return;
    // Kept for sub-queues made later, which start with this limit.
    _maximum = maximum;
    _main.limit(maximum);
    for (auto &[ips, queue] : _subqueues)
        queue->limit(maximum);
}

void FracturedQueue::paused(bool paused)
{
    if (paused == _paused) return;
    // Remembered because subqueue reads it when it makes a new queue.
    _paused = paused;
    _main.paused(paused);
    for (auto &[ips, queue] : _subqueues)
        queue->paused(paused);
}

bool FracturedQueue::empty() const
{
    for (const auto &[ips, queue] : _subqueues)
        if (!queue->empty()) return false;
    return _main.empty();
}

// Only the sub-queues indexed under the address hold messages that it may send.
bool FracturedQueue::empty(const Norvander::Dns::IpAddress &local) const
{
    auto [first, last] = _index.equal_range(local);
    for (auto entry = first; entry != last; ++entry)
        if (!entry->second->empty()) return false;
    return _main.empty(local);
}

std::vector<Queue *> FracturedQueue::indexed(const Norvander::Dns::IpAddress &local) const
{
    std::vector<Queue *> result;
    auto [first, last] = _index.equal_range(local);
    for (auto entry = first; entry != last; ++entry)
        result.push_back(entry->second);
    return result;
}

size_t FracturedQueue::inmemory() const
{
    size_t total = 0;
    for (const auto &[ips, queue] : _subqueues)
        total += queue->size();
    return total + _main.size();
}

size_t FracturedQueue::inrabbit() const
{
    size_t total = 0;
    for (const auto &[ips, queue] : _subqueues)
        total += queue->parking().size();
    return total + _main.parking().size();
}

size_t FracturedQueue::inmemory(const Tag &tag) const
{
    size_t total = 0;
    for (const auto &[ips, queue] : _subqueues)
        total += queue->inmemory(tag);
    return total + _main.inmemory(tag);
}

// Each queue gets the callback in turn and nothing is merged per tag here; only the returned total
// is summed over the queues.
size_t FracturedQueue::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    size_t total = 0;
    for (const auto &[ips, queue] : _subqueues)
        total += queue->inmemory(callback);
    return total + _main.inmemory(callback);
}

size_t FracturedQueue::total() const
{
    return inmemory() + inrabbit();
}

void FracturedQueue::release(const Tag &tag)
{
    _main.release(tag);
    for (auto &[ips, queue] : _subqueues)
        queue->release(tag);
}

void FracturedQueue::release(bool flush)
{
    _main.release(flush);
    if (flush) return clear();
    for (auto &[ips, queue] : _subqueues)
        queue->release(false);
}

// A sub-queue that goes ends its parking and its processing first, so that the counts the group hears by stay true.
void FracturedQueue::clear()
{
    // The index goes first, as its pointers would dangle once the map is emptied.
    _index.clear();
    for (auto &[ips, queue] : _subqueues)
    {
        queue->flush();
        // A destroyed queue can no longer report its own stop, so it is counted off here;
        // otherwise the group would wait for it forever.
        if (queue->running()) onStopped(queue.get());
    }
    _subqueues.clear();
}

void FracturedQueue::remove(const Norvander::Dns::IpAddress &local, Queue *queue)
{
    auto [first, last] = _index.equal_range(local);
    // Returning at once matters: the erase invalidates the iterator that the loop would advance.
    for (auto entry = first; entry != last; ++entry)
        if (entry->second == queue) return (void)_index.erase(entry);
}

void FracturedQueue::cleanup()
{
    _main.cleanup();
    for (auto entry = _subqueues.begin(); entry != _subqueues.end();)
    {
        Queue *queue = entry->second.get();
        queue->cleanup();
        // A sub-queue without messages still stays while its parking is in use.
        if (!queue->empty() || queue->parking().used())
        {
            ++entry;
            continue;
        }
        // The address set is the map's key, so the index entries must be removed before the erase
        // below destroys it along with the queue.
        for (const auto &address : entry->first.set())
            remove(address, queue);
        if (queue->running()) onStopped(queue);
        entry = _subqueues.erase(entry);
    }
}

// Merges in three steps: the messages and sub-queues go over, the other side's counts are rebuilt,
// and what is left here is released and its open events are closed. The other queue must be a
// different object, as both maps change during the loop.
void FracturedQueue::transfer(FracturedQueue &other)
{
    _main.transfer(other._main);
    for (auto entry = _subqueues.begin(); entry != _subqueues.end();)
    {
        Queue *queue = entry->second.get();
        for (const auto &address : entry->first.set())
            remove(address, queue);
        auto theirs = other._subqueues.find(entry->first);
        if (theirs != other._subqueues.end())
        {
            // still this queue's own, so that what it flushes is counted here, not in the other's count; the other's
            // sub-queue is indexed under the same addresses already
            queue->transfer(*theirs->second);
            ++entry;
            continue;
        }
        // No sub-queue for this set exists over there, so the whole object moves and is given its
        // new group and handler. The pointer stays good for the other index, because only
        // ownership changes hands.
        queue->assign(other._group, &other);
        for (const auto &address : entry->first.set())
            other._index.emplace(address, queue);
        other._subqueues.emplace(entry->first, std::move(entry->second));
        entry = _subqueues.erase(entry);
    }

    // Rebuilt from the queues' state, since those that moved in raised their counts on this side.
    // With the main queue and one moved sub-queue running and another idle, the result is 2.
    other._running = other._main.running() ? 1 : 0;
    other._overflowing = other._main.parking().exists() ? 1 : 0;
    for (const auto &[ips, queue] : other._subqueues)
    {
        if (queue->running()) ++other._running;
        if (queue->parking().exists()) ++other._overflowing;
    }

    // Destroys the sub-queues whose messages were merged above; their flushes and stops are still
    // counted here, so this must come before the counts are settled.
    release(true);
    // A count left now belongs to queues whose flush will not be reported here, such as a
    // sub-queue that moved while parking. The group heard of the overflow, so it is told of the
    // end now.
    if (_overflowing != 0 && handler() != nullptr) handler()->onFlushed(this);
    _overflowing = 0;
    const uint64_t running = _running;
    // Only the main queue can still be running here. If it is, the group hears later through
    // onStopped; if not, and a count was still open, it hears now.
    _running = _main.running() ? 1 : 0;
    if (running != 0 && _running == 0 && handler() != nullptr) handler()->onStopped(this);
}

} // namespace Status
