#pragma once
/*
 * What the delivery state asks of the cluster: forwarding a message to the
 * instance that owns a sending address, and asking every instance to reload
 * settings groups. The cluster connection implements it; the delivery state,
 * which lies below the cluster layer, holds only this interface. Main loop only.
 *
 * `Cluster::Link`, the delivery state's view of the cluster connection: forwarding a record to the peer that owns a
 * sending address, and a reload request to every instance (interface); `Email::Message::discard` (the rewrite edits
 * undone, the record offered for each source address, IPv4 list first, until a peer takes it, which makes the
 * message processed).
 *
 * It links: email, foundation_json.
 */

namespace Norvander::Dns
{
class IpAddress;
}

namespace Norvander::JSON
{
class Value;
}

namespace Database
{
class UpdateFlag;
}

namespace Cluster
{

/// The two requests of the delivery state to the cluster; the cluster connection answers them.
class Link
{
public:
    /**
     * Forwards an outgoing message record (with its local edits undone) to the peer
     * that owns `ip`; false when no peer owns it or that peer cannot forward, and
     * the caller tries the message's next allowed address.
     */
    virtual bool publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message) = 0;
    /// Asks every instance, this one included, to reload the groups; kept for later while disconnected.
    virtual bool publish(const Database::UpdateFlag &flags) = 0;

protected:
    ~Link() = default;
};

} // namespace Cluster
