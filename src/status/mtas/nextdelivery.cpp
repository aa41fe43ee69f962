#include "status/mtas/nextdelivery.h"

#include "capacity/setting.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "status/counters/context.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/mtas/owner.h"
#include "status/pipes/pipe.h"
#include "status/queues/fracturedqueue.h"
#include "status/queues/queue.h"

namespace Status
{

namespace
{

bool unspecified(const Norvander::Dns::IpAddress &address)
{
    static const Norvander::Dns::IpAddress any4("0.0.0.0"), any6("::");
    return address == any4 || address == any6;
}

/**
 * What the queue processor would refuse for the message on this pair: an attempt over the same two addresses
 * again, or leaving the addresses of a greylisted attempt while those still exist. Then the connection itself
 * must be able to carry it, the MTA checking the message's own choice of pool or addresses too.
 */
Queue::Predicate acceptable(MtaRoot *root, const MtaIp *mtaip, const MtaDomainGroup *group, const Pipe *pipe)
{
    return [root, mtaip, group, pipe](const Email::Deliverable &deliverable)
    {
        const Email::Message &message = *deliverable.message();
        if (message.results.attempts().contains(mtaip->from(), mtaip->to())) return false;

        const auto &source = message.preferences.from();
        if (!unspecified(source) && (message.ips.empty() || message.ips.contains(source)) &&
            root->mtas().get(source) != nullptr && source != mtaip->from())
            return false;

        // A remote IP of the group exists in the root's set by construction: looking it up there would make one.
        const auto &destination = message.preferences.to();
        if (!unspecified(destination) && destination != mtaip->to())
            for (const auto &[priority, ip] : group->domaingroup()->ips())
                if (ip->address() == destination) return false;

        return pipe->usable(deliverable, group->capacity().connection, true);
    };
}

} // namespace

NextDelivery::NextDelivery(MtaRoot *root, const MtaIp *mtaip, const MtaDomainGroups &groups, const Pipe *pipe)
{
    if (mtaip->paused(true)) return;
    int level = 2;
    for (MtaDomainGroup *group : groups.pairs())
    {
        double next = mtaip->nextAttempt(*group);
        // a group that may send later than the message in hand cannot offer a better one
        if (!deliverable.empty() && next > time) continue;
        if (check(root, group, group->queue(), pipe, next))
        {
            level = 0;
            continue;
        }
        if (level == 0) continue;
        // the pool's pair is looked up, not made: one that does not exist has nothing queued
        Queue *pool = group->mta()->mtapool()->queue(group->domaingroup());
        if (pool != nullptr && check(root, group, *pool, pipe, next))
        {
            level = 1;
            continue;
        }
        if (level == 1) continue;
        check(root, group, group->domaingroup()->queue(), pipe, next);
    }
}

namespace
{

/// The connection would time out before an attempt at `time` may happen.
bool toolate(MtaRoot *root, const MtaDomainGroup *group, double time)
{
    double maxidle = group->capacity().connection.connection_maxidletime;
    if (maxidle == 0.0) maxidle = 3600.0;
    double now = root->context()->loop()->now();
    return time > now && time - now > maxidle;
}

/// The sending MTA towards the remote IP whose idle connection asks: every connection's owner is one.
const MtaIp *owner(const Pipe *pipe)
{
    return static_cast<const MtaIp *>(pipe->mtaip());
}

} // namespace

bool NextDelivery::check(MtaRoot *root, MtaDomainGroup *group, Queue &queue, const Pipe *pipe, double next)
{
    if (queue.empty()) return false;
    seen = true;
    if (toolate(root, group, next)) return false;
    return hold(queue.extract_one(acceptable(root, owner(pipe), group, pipe)), next, group);
}

bool NextDelivery::check(MtaRoot *root, MtaDomainGroup *group, FracturedQueue &queue, const Pipe *pipe, double next)
{
    const MtaIp *mtaip = owner(pipe);
    if (queue.empty()) return false;
    seen = true;
    if (toolate(root, group, next)) return false;
    return hold(queue.extract_one(mtaip->from(), acceptable(root, mtaip, group, pipe)), next, group);
}

bool NextDelivery::hold(Email::Deliverable &&found, double next, MtaDomainGroup *pair)
{
    if (found.empty()) return false;
    if (!deliverable.empty())
    {
        deliverable.domain()->requeue(deliverable.message(), false);
        deliverable = Email::Deliverable();
    }
    deliverable = std::move(found);
    time = next;
    group = pair;
    return true;
}

} // namespace Status
