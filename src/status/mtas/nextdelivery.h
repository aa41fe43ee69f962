#pragma once
#include "status/base/deliverable.h"

namespace Status
{

class FracturedQueue;
class MtaDomainGroup;
class MtaDomainGroups;
class MtaIp;
class Pipe;
class Queue;
class MtaRoot;

/**
 * The search for the next message of a connection that became idle: over the
 * pairs of its MTA towards the domain groups of its remote IP, it looks into
 * each pair's own queue, then into its pool's queue for the group, then into
 * the group's queue of messages bound to no pool, taking the first message
 * the connection may carry and that may go now. Built on the stack by
 * `MtaIp::onIdle` on the main loop; the fields tell the outcome. A message it
 * still holds when destroyed is released, not requeued.
 */
class NextDelivery
{
public:
    /// Runs the whole search.
    NextDelivery(MtaRoot *root, const MtaIp *mtaip, const MtaDomainGroups &groups, const Pipe *pipe);
    NextDelivery(const NextDelivery &) = delete;
    NextDelivery &operator=(const NextDelivery &) = delete;
    virtual ~NextDelivery() = default;

    /// One queue of the group, with the group's next-attempt time; true when a message was taken.
    bool check(MtaRoot *root, MtaDomainGroup *group, Queue &queue, const Pipe *pipe, double time);
    bool check(MtaRoot *root, MtaDomainGroup *group, FracturedQueue &queue, const Pipe *pipe, double time);

    /// Empty when none was found.
    Email::Deliverable deliverable;
    /// The next-attempt time of the group the message was found for; 0 means at once.
    double time = 0.0;
    /// The pair of that group, whose capacity the message goes by.
    MtaDomainGroup *group = nullptr;
    /// Some queue that was looked at was not empty.
    bool seen = false;

private:
    /// Takes what a queue gave, putting the message held so far back into its domain; false for nothing.
    bool hold(Email::Deliverable &&found, double next, MtaDomainGroup *group);
};

} // namespace Status
