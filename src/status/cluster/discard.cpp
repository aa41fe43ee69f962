#include "email/message.h"
#include "status/cluster/link.h"

bool Email::Message::discard(Cluster::Link *cluster)
{
    // the peer receives the record as it was consumed, without this instance's edits
    record.revert();
    for (size_t index = 0; index < ips.size(); ++index)
    {
        if (!cluster->publish(ips[index], record.value())) continue;
        processed = true;
        return true;
    }
    return false;
}
