#pragma once
/*
 * What the delivery state asks of the cluster: forwarding a message to the
 * instance that owns a sending address, and asking every instance to reload
 * settings groups. The cluster connection implements it; the delivery state,
 * which lies below the cluster layer, holds only this interface. Main loop only.
 *
 * `Cluster::Link`, the delivery state's view of the cluster connection: forwarding a record to the peer that owns a
 * sending address (`Email::Peers`, through which `Email::Message::discard` offers the record for each source
 * address, IPv4 list first, until a peer takes it), and a reload request to every instance (interface).
 *
 * It links: email, foundation_json.
 */
#include "email/peers.h"

namespace Database
{
class UpdateFlag;
}

namespace Cluster
{

/// The two requests of the delivery state to the cluster; the cluster connection answers them.
class Link : public Email::Peers
{
public:
    using Email::Peers::publish;
    /// Asks every instance, this one included, to reload the groups; kept for later while disconnected.
    virtual bool publish(const Database::UpdateFlag &flags) = 0;

protected:
    ~Link() = default;
};

} // namespace Cluster
