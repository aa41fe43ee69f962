#pragma once

namespace Norvander::Dns
{
class IpAddress;
}

namespace Norvander::JSON
{
class Value;
}

namespace Email
{

/// The cluster instances that may take a message over: the one that owns a sending address sends it instead.
class Peers
{
public:
    /**
     * Forwards an outgoing message record (with its local edits undone) to the peer
     * that owns `ip`; false when no peer owns it or that peer cannot forward, and
     * the caller tries the message's next allowed address.
     */
    virtual bool publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message) = 0;

protected:
    ~Peers() = default;
};

} // namespace Email
