#pragma once
#include "foundation/json/value.h"

#include <memory>

namespace Threads
{
class Worker;
}

namespace Email
{

class Message;

/**
 * The receiver of a message's outcome: the outbox consumer or a temporary
 * queue. Every operation may be called from any thread. The message never
 * deletes its handler, which outlives it.
 */
class Handler
{
public:
    virtual void ack(unsigned long tag) = 0;
    virtual void reject(unsigned long tag) = 0;
    /// 0 the outbox consumer, 1 a temporary queue.
    virtual int type() const = 0;
    /// Any thread: the channel that gave out the messages is gone, so the broker gives them out again; this process
    /// neither delivers nor moves any of them from then on, which would only make a second copy.
    virtual bool gone() const { return false; }
    /// Takes over a job that must run on an SMTP worker thread.
    virtual void onJob(Threads::Worker *job) = 0;
    /// Publishes the record back for a later attempt after `delay` seconds.
    virtual void toOutbox(const std::shared_ptr<Message> &message, bool retry, long delay) = 0;
    virtual void toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record) = 0;
    virtual void toFailures(const std::shared_ptr<Message> &message) = 0;
    virtual void toSuccess(const std::shared_ptr<Message> &message) = 0;

protected:
    ~Handler() = default;
};

} // namespace Email
