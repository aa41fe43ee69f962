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

/// Settles the broker delivery that a message came as. Any thread.
class Settler
{
public:
    virtual void ack(unsigned long tag) = 0;
    virtual void reject(unsigned long tag) = 0;
    /**
     * Neither acknowledges nor rejects: the delivery stays the broker's, unacknowledged, until the channel closes.
     * A source that cannot hold a delivery that way gives it back.
     */
    virtual void keep(unsigned long tag) { reject(tag); }

protected:
    ~Settler() = default;
};

/// What gave a message out: the outbox consumer or a parking queue. Any thread.
class Origin
{
public:
    /// True for the outbox consumer, false for a parking queue that gives a message back.
    virtual bool outbox() const = 0;
    /// The channel that gave out the messages is gone, so the broker gives them out again; this process neither
    /// delivers nor moves any of them from then on, which would only make a second copy.
    virtual bool gone() const { return false; }

protected:
    ~Origin() = default;
};

/// Publishes a message's record where its outcome sends it. Any thread.
class Publishing
{
public:
    /// Publishes the record back for a later attempt after `delay` seconds.
    virtual void toOutbox(const std::shared_ptr<Message> &message, bool retry, long delay) = 0;
    virtual void toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record) = 0;
    virtual void toFailures(const std::shared_ptr<Message> &message) = 0;
    virtual void toSuccess(const std::shared_ptr<Message> &message) = 0;

protected:
    ~Publishing() = default;
};

/// Runs the jobs of a message that must run on an SMTP worker thread. Any thread.
class Jobs
{
public:
    /// Takes the job over.
    virtual void onJob(Threads::Worker *job) = 0;

protected:
    ~Jobs() = default;
};

/**
 * All that the source of a message gives it, the outbox consumer or a parking queue: the settling of its delivery,
 * where it came from, where its record goes, and the worker thread for its jobs. The message never deletes its
 * handler, which outlives it.
 */
class Handler : public Settler, public Origin, public Publishing, public Jobs
{
protected:
    ~Handler() = default;
};

} // namespace Email
