/*
 * Keeps a destination's messages in a deque and moves the surplus to a broker queue and back.
 * `append` and `prepend` fill the deque, and `park` sends away what the limits leave no room for.
 * Parked messages return through `onReceived` to the root, which routes them afresh. `run` starts
 * the idle pass, which offers messages to the root's decision through `process` until none can go.
 * The one-second timer fails overdue messages and then recomputes the limits from the outflow that
 * `take` counts. `drained` ends parking once neither the deque nor the broker queue holds
 * anything.
 */
#include "status/queues/queue.h"

#include "dns/hostname.h"
#include "dns/resolver/ip.h"
#include "email/handler.h"
#include "email/ips.h"
#include "email/message.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/queues/owner.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Status
{

namespace
{

// Runs inside the constructors' initialiser lists, where the group may be null. A `std::string`
// must not be built from a null pointer, so a missing group or a missing name gives an empty text.
std::string named(const QueueGroup *group)
{
    const char *name = group == nullptr ? nullptr : group->name().utf8();
    return name == nullptr ? "" : name;
}

/// Taken from the outbox rather than handed back by a parking queue.
bool consumed(const Email::Message &message)
{
    return message.origin().outbox();
}

bool tagged(const Email::Deliverable &deliverable, const Tag &tag)
{
    Tags tags(deliverable.tags());
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

/// Messages with equal keys get the same routing answer: the same tried pairs and the same allowed source IPs.
uint64_t key(const Email::Message &message)
{
    // The two hashes are weighted differently, so swapping them changes the key: a = 8, b = 0 adds
    // 2 + 512 + 0 = 514 to the constant, while a = 0, b = 8 adds only 8. Overflow wraps, as the
    // arithmetic is unsigned.
    const uint64_t a = message.results.attempts().hash().value();
    const uint64_t b = message.ips.hash().value();
    return a / 4 + a * 64 + b + 0x9e3779b9ULL;
}

/// The keys that failed in one idle pass. Most passes see a handful, which a scan finds fastest; a long queue of
/// distinct unroutable messages moves to a hash set, so that the pass stays linear.
class Failed
{
public:
    bool contains(uint64_t key) const
    {
        // A non-empty set means that the keys have moved there. At most one of the two containers
        // holds keys, so one lookup is enough.
        if (!_set.empty()) return _set.count(key) > 0;
        return std::find(_list.begin(), _list.end(), key) != _list.end();
    }

    void add(uint64_t key)
    {
        if (!_set.empty())
        {
            _set.insert(key);
            return;
        }
        _list.push_back(key);
        // Keys 1 to 31 stay in the list. The 32nd moves them all to the set, and clearing the list
        // keeps a single container in use from then on.
        if (_list.size() < 32) return;
        _set.insert(_list.begin(), _list.end());
        _list.clear();
    }

private:
    std::vector<uint64_t> _list;
    std::unordered_set<uint64_t> _set;
};

} // namespace

// `_context` is declared before the timer, the throughput and the parking place because their
// initialisers read it. The idle watcher gets no loop, so nothing is processed before `run`. Until
// the first `update` the limit equals the maximum.
Queue::Queue(QueueRoot *root, Handler *handler, unsigned long maximum)
    : _root(root), _context(root->context()), _group(nullptr), _handler(handler), _idle(nullptr, this),
      _timer(_context->loop(), 1.0, 1.0, this), _maximum(maximum), _limit(maximum),
      _throughput(static_cast<int64_t>(_context->loop()->now())), _parking(_context->connection(), this, "parking", 1)
{
}

Queue::Queue(QueueRoot *root, Handler *handler, QueueGroup *group, unsigned long maximum)
    : _root(root), _context(root->context()), _group(group), _handler(handler), _idle(nullptr, this),
      _timer(_context->loop(), 1.0, 1.0, this), _maximum(maximum), _limit(maximum),
      _throughput(static_cast<int64_t>(_context->loop()->now())),
      _parking(_context->connection(), this, "to:" + named(group), 1)
{
}

Queue::Queue(QueueRoot *root, Handler *handler, const Norvander::Dns::IpAddress &ip, QueueGroup *group,
             unsigned long maximum)
    : _root(root), _context(root->context()), _group(group), _handler(handler), _idle(nullptr, this),
      _timer(_context->loop(), 1.0, 1.0, this), _maximum(maximum), _limit(maximum),
      _throughput(static_cast<int64_t>(_context->loop()->now())),
      _parking(_context->connection(), this, "from:" + std::string(DNS::Printable(ip)) + " to:" + named(group), 1)
{
}

Queue::Queue(QueueRoot *root, Handler *handler, const Email::Ips &ips, QueueGroup *group, unsigned long maximum)
    : _root(root), _context(root->context()), _group(group), _handler(handler), _idle(nullptr, this),
      _timer(_context->loop(), 1.0, 1.0, this), _maximum(maximum), _limit(maximum),
      _throughput(static_cast<int64_t>(_context->loop()->now())),
      _parking(_context->connection(), this, "from:" + ips.json().str() + " to:" + named(group), 1)
{
}

Queue::Queue(QueueRoot *root, Handler *handler, const std::string &pool, QueueGroup *group, unsigned long maximum)
    : _root(root), _context(root->context()), _group(group), _handler(handler), _idle(nullptr, this),
      _timer(_context->loop(), 1.0, 1.0, this), _maximum(maximum), _limit(maximum),
      _throughput(static_cast<int64_t>(_context->loop()->now())),
      _parking(_context->connection(), this, "from:" + pool + " to:" + named(group), 1)
{
}

// The members go in reverse: the parking place flushes its broker queue, the watchers stop, then the messages in
// memory go back to their broker queues.
Queue::~Queue() = default;

// The cast cuts off the fraction: 12.9 becomes 12, so everything within one second counts towards
// the same slot of the throughput.
int64_t Queue::now() const
{
    return static_cast<int64_t>(_context->loop()->now());
}

// The position must point at a message, not at the end. The erase invalidates iterators into the
// deque, so callers must look up their position again afterwards.
Email::Deliverable Queue::take(std::deque<Email::Deliverable>::iterator position)
{
    Email::Deliverable taken = std::move(*position);
    _messages.erase(position);
    _throughput.counted(now());
    return taken;
}

void Queue::drained()
{
    if (_messages.empty() && _parking.empty()) flush();
}

// The check has to come before the root gets the message: `add` may put it into this queue, and
// the deque would then no longer be empty.
void Queue::onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &message)
{
    // the last parked message is back: nothing is left to hold back
    if (_messages.empty() && _parking.empty()) flush();
    if (!_root->add(message)) message->republish();
}

void Queue::onIdle()
{
    Failed failed;
    bool removed = remove_one(
        [this, &failed](const Email::Deliverable &deliverable)
        {
            // A key that failed earlier in this pass is skipped without a new decision: ten
            // messages with two distinct keys cost at most two decisions when none can go.
            const uint64_t known = key(*deliverable.message());
            if (failed.contains(known)) return false;
            // the decision may hand the message on, or give another back to this queue: it works on its own copy
            Email::Deliverable copy = deliverable;
            if (process(copy)) return true;
            failed.add(known);
            return false;
        });
    // The watcher keeps running after a success, so the next idle call starts again from the front
    // with an empty `Failed`.
    if (removed) return;
    // Stopped before the owner hears of it, so that a `run` made from within `onStopped` is not
    // undone here.
    _idle.stop();
    if (_handler != nullptr) _handler->onStopped(this);
}

void Queue::onExpired()
{
    // Overdue messages go first, so that `update` measures the deque without them and does not
    // park a message that should fail now. This step also works while paused, when `update`
    // returns at once.
    expire();
    update();
}

void Queue::append(const Email::Deliverable &deliverable)
{
    if (_paused) return park(deliverable);
    // With limit 100 and low mark 80, an outbox message that finds 80 in memory is parked if a
    // broker queue exists; otherwise memory fills up to 100 first. The gap leaves room for
    // messages handed back by the broker, which are not `consumed` and pass this line.
    if (_maximum != 0 && consumed(*deliverable.message()) && _messages.size() >= _low && _parking.exists())
        return park(deliverable);
    if (_maximum != 0 && _messages.size() >= _limit)
    {
        // make room with a fresh one from the outbox: those that came back or carry results stay in memory
        auto found = std::find_if(_messages.begin(), _messages.end(),
                                  [](const Email::Deliverable &queued)
                                  {
                                      const Email::Message &message = *queued.message();
                                      return consumed(message) && message.results.appended() == 0;
                                  });
        // When no message qualifies, the new one is added all the same, and memory exceeds the
        // limit until the next `update` parks the excess.
        if (found != _messages.end()) park(take(found));
    }
    _messages.push_back(deliverable);
}

bool Queue::prepend(const Email::Deliverable &deliverable)
{
    // `std::prev` needs at least one element, hence the test for an empty deque. The last message
    // gives way because the one given back has to be at the front.
    if (_maximum != 0 && !_messages.empty() && _messages.size() >= _limit) park(take(std::prev(_messages.end())));
    _messages.push_front(deliverable);
    return true;
}

Email::Deliverable Queue::extract_one(const Predicate &predicate)
{
    auto found = std::find_if(_messages.begin(), _messages.end(), predicate);
    Email::Deliverable taken = found == _messages.end() ? Email::Deliverable() : take(found);
    drained();
    return taken;
}

Email::Deliverable Queue::extract_front()
{
    return extract_one([](const Email::Deliverable &) { return true; });
}

Email::Deliverable Queue::extract_back()
{
    Email::Deliverable taken = _messages.empty() ? Email::Deliverable() : take(std::prev(_messages.end()));
    drained();
    return taken;
}

bool Queue::remove_one(const Predicate &predicate)
{
    // by position, not iterator: the predicate may run the routing decision, which can put a message given back
    // at either end of this queue
    for (size_t i = 0; i < _messages.size(); ++i)
    {
        // The address is noted before the predicate runs, since afterwards index `i` may refer to
        // another message.
        const Email::Message *message = _messages[i].message().get();
        if (!predicate(_messages[i])) continue;
        if (i >= _messages.size() || _messages[i].message().get() != message)
        {
            // If the predicate put one message at the front, the accepted one moved from index 2
            // to 3, and this search finds it again. If it is no longer here, it has already left
            // and there is nothing to take.
            auto moved =
                std::find_if(_messages.begin(), _messages.end(),
                             [message](const Email::Deliverable &queued) { return queued.message().get() == message; });
            if (moved == _messages.end()) return true;
            i = static_cast<size_t>(moved - _messages.begin());
        }
        take(_messages.begin() + static_cast<std::ptrdiff_t>(i));
        drained();
        return true;
    }
    drained();
    return false;
}

size_t Queue::remove_if(const Predicate &predicate)
{
    // These removals bypass `take` and so do not count as outflow. The predicate must not change
    // the queue, because the erase is still moving elements.
    const size_t removed = std::erase_if(_messages, predicate);
    drained();
    return removed;
}

size_t Queue::remove_count(const Predicate &predicate, size_t count)
{
    size_t removed = 0;
    // The lambda captures by reference, so the tally survives even if the algorithm copies the
    // predicate. With a count of 2 and five matches, two go and three stay in their order.
    auto kept = std::remove_if(_messages.begin(), _messages.end(),
                               [&](const Email::Deliverable &deliverable)
                               {
                                   if (removed == count || !predicate(deliverable)) return false;
                                   ++removed;
                                   return true;
                               });
    _messages.erase(kept, _messages.end());
    drained();
    return removed;
}

size_t Queue::remove_until(const Predicate &predicate)
{
    if (_messages.empty())
    {
        drained();
        return 0;
    }
    size_t removed = 0;
    // Stops at the first message that fails the predicate; matches behind it stay. Each message
    // removed counts as outflow.
    while (!_messages.empty() && predicate(_messages.front()))
    {
        take(_messages.begin());
        ++removed;
    }
    return removed;
}

bool Queue::process(const Email::Deliverable &deliverable)
{
    return _group != nullptr && _root->decide(deliverable, *_group);
}

bool Queue::run()
{
    if (_group == nullptr || _messages.empty()) return false;
    // A watcher that already has a loop is left alone, so repeated calls are harmless and still
    // return true.
    if (_idle.loop() == nullptr) _idle.start(_context->loop()->loop());
    return true;
}

void Queue::update()
{
    // While paused the prefetch must stay at 0, and without a maximum there is no limit to
    // compute.
    if (_paused || _maximum == 0) return;
    const int64_t second = now();
    // The finished seconds are folded in before the estimate is read. An estimate of 50 messages a
    // second gives limit 500 and low mark 400, provided the maximum is at least 500; with 520 in
    // memory, 20 are then parked.
    _throughput.fold(second);
    const QueueLimits limits = queueLimits(_throughput.estimate(second), _maximum);
    _limit = limits.limit;
    _low = limits.low;
    _parking.qos(_limit);
    while (_messages.size() > _limit)
    {
        // Moved out without `take`, since parked excess is not outflow and counting it would raise
        // the next estimate.
        Email::Deliverable last = std::move(_messages.back());
        _messages.pop_back();
        park(last);
    }
}

void Queue::expire()
{
    if (_group == nullptr) return;
    const double time = _context->loop()->now();
    std::vector<Email::Deliverable> expired;
    // Overdue messages are collected first and reported after the erase, so the group's code never
    // runs while the deque is being rearranged. A deadline equal to the current time is not yet
    // overdue.
    std::erase_if(_messages,
                  [time, &expired](const Email::Deliverable &deliverable)
                  {
                      if (deliverable.message()->deadline >= time) return false;
                      expired.push_back(deliverable);
                      return true;
                  });
    if (expired.empty()) return;
    // not outflow: the destination took none of them
    for (const auto &deliverable : expired)
        _group->expire(deliverable);
    drained();
}

void Queue::limit(unsigned long maximum)
{
    if (maximum == _maximum) return;
    _maximum = maximum;
    // With a maximum of 0 the `update` below returns at once, so the parked messages have to be
    // called back here.
    if (maximum == 0) flush();
    update();
}

void Queue::paused(bool paused)
{
    if (paused == _paused) return;
    _paused = paused;
    // nothing parked comes back while paused
    if (paused) return _parking.qos(0);
    // without a maximum no limit would open the parking queue again: what was parked while paused comes back
    if (_maximum == 0) return flush();
    update();
}

void Queue::park(const Email::Deliverable &deliverable)
{
    // Asked before the message is parked, while `exists` still tells the first parking from later
    // ones. The owner therefore hears of the overflow once, not per message.
    if (!_parking.exists() && _handler != nullptr) _handler->onOverflow(this);
    deliverable.message()->park(&_parking);
}

void Queue::flush()
{
    // Without a broker queue the owner is not told, so repeated calls do not report the same end
    // of parking twice.
    if (!_parking.exists()) return;
    _parking.flush();
    if (_handler != nullptr) _handler->onFlushed(this);
}

void Queue::cleanup()
{
    drained();
}

void Queue::release(bool flush)
{
    _messages.clear();
    // The parameter hides the method of the same name, hence `this->`.
    if (flush) this->flush();
}

void Queue::release(const Tag &tag)
{
    // Only messages in memory are searched; parked ones with the tag stay in the broker queue. If
    // this empties the deque, `remove_if` may end parking.
    remove_if([&tag](const Email::Deliverable &deliverable) { return tagged(deliverable, tag); });
}

void Queue::transfer(Queue &other)
{
    // a queue that parks already keeps its own broker queue: this one's is flushed by the release below
    if (_parking.exists() && !other._parking.exists() && other._parking.assign(_parking) && _handler != nullptr)
        _handler->onFlushed(this);
    _throughput.merge(other._throughput);
    release(true);
}

bool Queue::empty(const Norvander::Dns::IpAddress &local) const
{
    // A message without allowed source IPs may go from any address, so a single one makes the
    // answer false for every local address.
    return std::none_of(_messages.begin(), _messages.end(),
                        [&local](const Email::Deliverable &deliverable)
                        {
                            const Email::Ips &ips = deliverable.message()->ips;
                            return ips.empty() || ips.contains(local);
                        });
}

size_t Queue::inmemory(const Tag &tag) const
{
    return static_cast<size_t>(std::count_if(_messages.begin(), _messages.end(),
                                             [&tag](const Email::Deliverable &d) { return tagged(d, tag); }));
}

size_t Queue::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    // A message with three tags causes three calls but adds one to the result, so the calls can
    // outnumber the messages.
    for (const auto &deliverable : _messages)
        for (const Tag &tag : Tags(deliverable.tags()))
            callback(tag, 1);
    return _messages.size();
}

} // namespace Status
