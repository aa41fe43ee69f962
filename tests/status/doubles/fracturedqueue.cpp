// The fractured queue, until it lands: everything waits in its main queue, which never holds a message for a local
// address and whose runs process nothing; a free connection takes from it what its address may send.
#include "status/fracturedqueue.h"
#include "email/message.h"

namespace Status
{

FracturedQueue::FracturedQueue(Root *root, DomainGroup *group, unsigned long maximum)
    : _root(root), _group(group), _main(root, this, group, maximum), _maximum(maximum)
{
}

FracturedQueue::~FracturedQueue() = default;
void FracturedQueue::onOverflow(Queue *) {}
void FracturedQueue::onFlushed(Queue *) {}
void FracturedQueue::onStopped(Queue *) {}

bool FracturedQueue::empty(const Norvander::Dns::IpAddress &) const
{
    return true;
}

bool FracturedQueue::empty() const
{
    return _main.empty();
}

Email::Deliverable FracturedQueue::extract_one(const Norvander::Dns::IpAddress &local, const Queue::Predicate &predicate)
{
    return _main.extract_one([&](const Email::Deliverable &deliverable) {
        const Email::Ips &ips = deliverable.message()->ips;
        return (ips.empty() || ips.contains(local)) && predicate(deliverable);
    });
}

void FracturedQueue::append(const Email::Deliverable &deliverable)
{
    _main.append(deliverable);
}

bool FracturedQueue::prepend(const Email::Deliverable &deliverable)
{
    return _main.prepend(deliverable);
}

bool FracturedQueue::process(const Email::Deliverable &)
{
    return false;
}

bool FracturedQueue::run()
{
    return _main.run();
}

void FracturedQueue::limit(unsigned long maximum)
{
    _maximum = maximum;
    _main.limit(maximum);
}

void FracturedQueue::paused(bool paused)
{
    _paused = paused;
    _main.paused(paused);
}

size_t FracturedQueue::inmemory() const
{
    return _main.size();
}

// The doubled queues keep no split by tag.
size_t FracturedQueue::inmemory(const Tag &) const
{
    return 0;
}

size_t FracturedQueue::inmemory(const std::function<void(const Tag &, unsigned long)> &) const
{
    return _main.size();
}

size_t FracturedQueue::inrabbit() const
{
    return 0;
}

void FracturedQueue::release(const Tag &tag)
{
    _main.release(tag);
}

void FracturedQueue::release(bool flush)
{
    _main.release(flush);
}

void FracturedQueue::cleanup() {}

void FracturedQueue::transfer(FracturedQueue &other)
{
    _main.transfer(other._main);
}

} // namespace Status
