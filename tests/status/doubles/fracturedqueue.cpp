// The fractured queue, until it lands: only what making and destroying its owner needs.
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

} // namespace Status
