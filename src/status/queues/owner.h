#pragma once
/*
 * What the queues and the validator reach above them, each an interface that the higher role implements, so that
 * they link none of the roles that own them: `QueueGroup` (the domain group whose messages a queue holds:
 * `DomainGroup`, through `FracturedQueue::Handler`), `QueueRoot` (the delivery state that hands its queues the
 * shared `Context`, takes back a parked message and makes the routing decision: `Root`) and `ValidatorOwner` (the
 * domain group that has a message validated: `DomainGroup`).
 */
#include "status/queues/intake.h"

#include <memory>

namespace Email
{
class Deliverable;
class Message;
} // namespace Email

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Status
{

class Context;
class Ip;

/// The domain group whose messages a queue holds, as the queue sees it. Main loop.
class QueueGroup
{
public:
    QueueGroup(const QueueGroup &) = delete;
    QueueGroup &operator=(const QueueGroup &) = delete;

    /// The name the operator knows the destination by, which names the queue's parking place in the broker.
    virtual const Norvander::Dns::Hostname &name() const = 0;
    /// The group's remote IP of the address, null when it has none; never makes one.
    virtual Ip *remote(const Norvander::Dns::IpAddress &address) const = 0;
    /// A message whose deadline passed while it waited in a queue fails, as one that came in too late does.
    virtual void expire(const Email::Deliverable &deliverable) = 0;

protected:
    QueueGroup() = default;
    ~QueueGroup() = default;
};

/// The delivery state as its queues see it. Main loop.
class QueueRoot
{
public:
    QueueRoot(const QueueRoot &) = delete;
    QueueRoot &operator=(const QueueRoot &) = delete;

    /// The delivery state's shared services: the loop that runs the queues, the broker that holds what they park.
    virtual Context *context() = 0;
    /// A message back from a parking queue enters the delivery state again; false when it is refused.
    virtual bool add(const std::shared_ptr<Email::Message> &message) = 0;
    /// The routing decision for one message of a queue towards `group`; true when the message left the queue's
    /// hands: handed on, parked, or given to a connection.
    virtual bool decide(const Email::Deliverable &deliverable, const QueueGroup &group) = 0;

protected:
    QueueRoot() = default;
    ~QueueRoot() = default;
};

/// The domain group that has its messages validated, as their validators see it. Main loop.
class ValidatorOwner
{
public:
    ValidatorOwner(const ValidatorOwner &) = delete;
    ValidatorOwner &operator=(const ValidatorOwner &) = delete;

    /// A validator was made (start) or has reported (end); while any is out, the group is kept from cleanup.
    virtual void startValidation() = 0;
    virtual void endValidation() = 0;
    /// A loaded message goes on at the stage it was handed over at.
    virtual void validated(const Email::Deliverable &deliverable, Intake stage) = 0;
    /// A message that failed to load or was sent back for later, counted as one that nobody could take.
    virtual void unvalidated(const Email::Deliverable &deliverable) = 0;

protected:
    ValidatorOwner() = default;
    ~ValidatorOwner() = default;
};

} // namespace Status
