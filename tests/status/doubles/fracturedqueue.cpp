// The fractured queue, until it lands: the doubles make none, so only what destroying its owner needs.
#include "status/fracturedqueue.h"

namespace Status
{

FracturedQueue::~FracturedQueue() = default;
void FracturedQueue::onOverflow(Queue *) {}
void FracturedQueue::onFlushed(Queue *) {}
void FracturedQueue::onStopped(Queue *) {}

} // namespace Status
