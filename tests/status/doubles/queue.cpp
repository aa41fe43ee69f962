// The message queue, until it lands: the doubles make none, so only what destroying its owners needs.
#include "status/queue.h"

namespace Status
{

Queue::~Queue() = default;
void Queue::onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &) {}
void Queue::onIdle() {}
void Queue::onExpired() {}

} // namespace Status
