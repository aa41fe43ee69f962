// The fractured queue, until it lands: its main queue only, which never holds a message for a local address.
#include "status/fracturedqueue.h"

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

} // namespace Status
