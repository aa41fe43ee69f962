// The message queue, until it lands: it keeps what it is given in memory, takes its limit and pause, and runs
// nothing; parking and the routing decision are not there yet.
#include "status/queue.h"
#include "status/doubles/journal.h"
#include "dns/resolver/ip.h"
#include "status/base/tags.h"
#include "status/domaingroup.h"
#include "status/root.h"

#include <algorithm>

namespace Status
{

namespace
{
// Keeps messages in order: appending adds at the back, prepending at the front, and extraction
// searches from the front. The constructors differ only in the name they give the parking place. A
// run is journalled and moves no message, so the contents change only through the calls made on
// the queue. Counts by tag cover the messages in memory, not the parked ones.
std::string named(const DomainGroup *group)
{
    const char *name = group == nullptr ? nullptr : group->name().utf8();
    // A null name becomes an empty string, since building a `std::string` from a null pointer is
    // undefined.
    return name == nullptr ? "" : name;
}
} // namespace

// A group named "example" parks under "to:example", no group under "to:". Limit and maximum start
// equal, and the throughput starts at the loop's time cut to whole seconds.
Queue::Queue(Root *root, Handler *handler, DomainGroup *group, unsigned long maximum)
    : _root(root), _group(group), _handler(handler), _idle(nullptr, this), _timer(nullptr, 1.0, 1.0, this),
      _maximum(maximum), _limit(maximum), _throughput(static_cast<int64_t>(root->loop()->now())),
      _parking(root->connection(), root, "to:" + named(group), 0)
{
}

// Putting the sending address in the name keeps the parking names of one group's queues apart.
Queue::Queue(Root *root, Handler *handler, const Norvander::Dns::IpAddress &ip, DomainGroup *group,
             unsigned long maximum)
    : _root(root), _group(group), _handler(handler), _idle(nullptr, this), _timer(nullptr, 1.0, 1.0, this),
      _maximum(maximum), _limit(maximum), _throughput(static_cast<int64_t>(root->loop()->now())),
      _parking(root->connection(), root, "from:" + std::string(DNS::Printable(ip)) + " to:" + named(group), 0)
{
}

Queue::Queue(Root *root, Handler *handler, const std::string &pool, DomainGroup *group, unsigned long maximum)
    : _root(root), _group(group), _handler(handler), _idle(nullptr, this), _timer(nullptr, 1.0, 1.0, this),
      _maximum(maximum), _limit(maximum), _throughput(static_cast<int64_t>(root->loop()->now())),
      _parking(root->connection(), root, "from:" + pool + " to:" + named(group), 0)
{
}

Queue::~Queue() = default;
void Queue::onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &) {}
void Queue::onIdle() {}
void Queue::onExpired() {}

void Queue::append(const Email::Deliverable &deliverable)
{
    _messages.push_back(deliverable);
}

bool Queue::prepend(const Email::Deliverable &deliverable)
{
    _messages.push_front(deliverable);
    return true;
}

Email::Deliverable Queue::extract_one(const Predicate &predicate)
{
    auto found = std::find_if(_messages.begin(), _messages.end(), predicate);
    // Without a match the caller gets a default-made deliverable.
    if (found == _messages.end()) return Email::Deliverable();
    // Moved out before the erase, which destroys the element and invalidates the iterator.
    Email::Deliverable taken = std::move(*found);
    _messages.erase(found);
    return taken;
}

bool Queue::run()
{
    Doubles::record("queue.run");
    return false;
}

void Queue::limit(unsigned long maximum)
{
    // Both values change together, as they started, so a new maximum takes full effect at once.
    _maximum = maximum;
    _limit = maximum;
}

void Queue::paused(bool paused)
{
    _paused = paused;
}

void Queue::release(bool flush)
{
    _messages.clear();
    // Memory is emptied either way; parked messages are touched only on a flush.
    if (flush) _parking.flush();
}

void Queue::release(const Tag &tag)
{
    // Messages with other tags keep their order, and the parking is left alone.
    std::erase_if(_messages, [&tag](const Email::Deliverable &deliverable) {
        Tags tags(deliverable);
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    });
}

void Queue::transfer(Queue &other)
{
    other._parking.assign(_parking);
    // Goes behind what the other queue already holds: [a] receiving [b, c] becomes [a, b, c].
    other._messages.insert(other._messages.end(), _messages.begin(), _messages.end());
    // The insertion copied the messages, so without this they would sit in both queues.
    _messages.clear();
}

size_t Queue::inmemory(const Tag &tag) const
{
    return static_cast<size_t>(std::count_if(_messages.begin(), _messages.end(), [&tag](const Email::Deliverable &d) {
        Tags tags(d);
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }));
}

size_t Queue::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    // A message with two tags gives two calls with 1 each, yet adds one to the returned size.
    for (const auto &deliverable : _messages)
        for (const Tag &tag : Tags(deliverable))
            callback(tag, 1);
    return _messages.size();
}

} // namespace Status
