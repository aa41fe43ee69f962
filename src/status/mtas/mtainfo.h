#pragma once
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "local/externalmta.h"
#include "mime/address.h"

namespace Email
{
class Deliverable;
}

namespace Net
{
class HandshakeHandler;
}

namespace Norvander::Network
{
class TcpSocket;
}

namespace Status
{

/**
 * The immutable facts of one sending identity: the text of its address, its
 * host name with the postmaster address under it, and how its reverse lookup
 * went. Shared by pointer and published atomically, so the SMTP workers, the
 * SMTP server's receivers and the message record read it from any thread; it
 * never changes once built. The message record uses the inline accessors only.
 *
 * The virtual operations tell an SMTP client how to reach a remote server from
 * this identity; a local address connects directly, an external MTA
 * (`ExternalMtaInfo`) through its gateway or proxy.
 */
class MtaInfo
{
public:
    /// After a failed reverse lookup: the host name is the address literal in square brackets.
    MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error);
    /// With a known host name: a lookup answer, or the host name configured for the SMTP server.
    MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed);
    /// A configured MTA name; instantiated for `const char *`. Throws the host-name exception of a bad name.
    template <typename Name> MtaInfo(const Norvander::Dns::IpAddress &address, Name name, bool fixed);
    MtaInfo(const MtaInfo &) = delete;
    MtaInfo &operator=(const MtaInfo &) = delete;
    virtual ~MtaInfo() = default;

    /// The local address the socket binds to.
    virtual const Norvander::Dns::IpAddress &bind(const Norvander::Dns::IpAddress &local) const { return local; }
    /// The address the socket connects to.
    virtual const Norvander::Dns::IpAddress &connect(const Norvander::Dns::IpAddress &remote) const { return remote; }
    /// The port the socket connects to, given the destination port.
    virtual unsigned short port(unsigned short port) const { return port; }
    /// Whether this identity may carry the message at all.
    virtual bool usable(const Email::Deliverable &deliverable) const
    {
        (void)deliverable;
        return true;
    }
    /**
     * Called on the worker once the socket is connected, with the destination port before `port` mapped it.
     * True: a proxy handshake was started and reports to the handler; false: SMTP may start at once (a
     * PROXY-header gateway has written its header during the call).
     */
    virtual bool handshake(Norvander::Network::TcpSocket *socket, const Norvander::Dns::IpAddress &local,
                           const Norvander::Dns::IpAddress &remote, unsigned short port,
                           Net::HandshakeHandler *handler) const
    {
        (void)socket, (void)local, (void)remote, (void)port, (void)handler;
        return false;
    }
    /// Whether connections pass a proxy, which makes some failures say little about the remote server.
    virtual bool viaproxy() const { return false; }

    /// A JSON array with one string, the text form of the address.
    const Norvander::JSON::Value &addresses() const { return _addresses; }
    const Norvander::Dns::Hostname &hostname() const { return _hostname; }
    /// "postmaster" at the host name: the sender of the notifications that name this identity.
    const Norvander::Mime::Address &postmaster() const { return _postmaster; }
    /// The reverse lookup's outcome; `NoError` when the host name is known.
    Norvander::Dns::Error state() const { return _state; }
    /// The host name comes from the configured MTA names and is never looked up again.
    bool fixed() const { return _fixed; }

private:
    Norvander::JSON::Value _addresses;
    Norvander::Dns::Hostname _hostname;
    Norvander::Mime::Address _postmaster;
    Norvander::Dns::Error _state;
    bool _fixed;
};

/**
 * The facts of an address that an external MTA serves: besides the plain
 * facts, the bind and connect addresses, the port and the protocol copied
 * from its settings record, by which every connection of this identity is
 * made.
 */
class ExternalMtaInfo : public MtaInfo
{
public:
    ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error,
                    const Local::ExternalMta &record);
    ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed,
                    const Local::ExternalMta &record);
    template <typename Name>
    ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Name name, bool fixed, const Local::ExternalMta &record);
    ~ExternalMtaInfo() override = default;

    /// The record's bind address.
    const Norvander::Dns::IpAddress &bind(const Norvander::Dns::IpAddress &local) const override;
    /// The record's connect address, unless it is the any-address.
    const Norvander::Dns::IpAddress &connect(const Norvander::Dns::IpAddress &remote) const override;
    /// The record's port, unless it is 0.
    unsigned short port(unsigned short port) const override;
    bool usable(const Email::Deliverable &deliverable) const override;
    /// Starts the SOCKS5 or HTTP CONNECT handshake, or writes the PROXY header.
    bool handshake(Norvander::Network::TcpSocket *socket, const Norvander::Dns::IpAddress &local,
                   const Norvander::Dns::IpAddress &remote, unsigned short port,
                   Net::HandshakeHandler *handler) const override;
    /// Only a PROXY-header gateway.
    bool viaproxy() const override { return _protocol == Local::ExternalMta::haproxy; }

    const Norvander::Dns::IpAddress &bindAddress() const { return _bind; }
    const Norvander::Dns::IpAddress &connectAddress() const { return _connect; }
    unsigned short connectPort() const { return _port; }
    Local::ExternalMta::Protocol protocol() const { return _protocol; }

private:
    Norvander::Dns::IpAddress _bind;
    Norvander::Dns::IpAddress _connect;
    unsigned short _port;
    Local::ExternalMta::Protocol _protocol;
};

} // namespace Status
