// The message queue, until it lands: only what making and destroying its owners needs.
#include "status/queue.h"

#include "status/root.h"

namespace Status
{

Queue::Queue(Root *root, Handler *handler, DomainGroup *group, unsigned long maximum)
    : _root(root), _group(group), _handler(handler), _idle(nullptr, this), _timer(nullptr, 0, 0, this),
      _maximum(maximum), _limit(maximum), _throughput(0), _parking(root->connection(), root, "to:")
{
}

Queue::~Queue() = default;
void Queue::onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &) {}
void Queue::onIdle() {}
void Queue::onExpired() {}

} // namespace Status
