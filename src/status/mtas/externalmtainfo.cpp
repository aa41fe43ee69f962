// The external MTAs' part of the facts, apart from the plain facts: it reaches into the message record and the
// SMTP layer's handshake handler, which the users of the plain facts need not link.
#include "email/message.h"
#include "network/proxyheader.h"
#include "network/tcpsocket.h"
#include "smtp/handshake.h"
#include "status/base/deliverable.h"
#include "status/mtas/mtainfo.h"

#include <cstdlib>

namespace Status
{

namespace
{
/// The destination port of a smarthost record's "port" member; 0 for the default.
long portOf(const Norvander::JSON::Value &port)
{
    switch (port.type())
    {
    case fjson_type_boolean:
        return port.boolean() ? 1 : 0;
    case fjson_type_int:
    case fjson_type_double:
        return static_cast<long>(port.numeric());
    case fjson_type_string:
        return std::strtol(port.c_str(), nullptr, 10);
    default:
        return 0;
    }
}
} // namespace

ExternalMtaInfo::ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error,
                                 const Local::ExternalMta &record)
    : MtaInfo(address, error), _bind(record.bind()), _connect(record.connect()), _port(record.port()),
      _protocol(record.protocol())
{
}

ExternalMtaInfo::ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed,
                                 const Local::ExternalMta &record)
    : MtaInfo(address, std::move(host), fixed), _bind(record.bind()), _connect(record.connect()), _port(record.port()),
      _protocol(record.protocol())
{
}

template <typename Name>
ExternalMtaInfo::ExternalMtaInfo(const Norvander::Dns::IpAddress &address, Name name, bool fixed,
                                 const Local::ExternalMta &record)
    : MtaInfo(address, name, fixed), _bind(record.bind()), _connect(record.connect()), _port(record.port()),
      _protocol(record.protocol())
{
}

template ExternalMtaInfo::ExternalMtaInfo(const Norvander::Dns::IpAddress &, const char *, bool,
                                          const Local::ExternalMta &);

const Norvander::Dns::IpAddress &ExternalMtaInfo::bind(const Norvander::Dns::IpAddress &) const
{
    return _bind;
}

const Norvander::Dns::IpAddress &ExternalMtaInfo::connect(const Norvander::Dns::IpAddress &remote) const
{
    static const Norvander::Dns::IpAddress any4, any6("::");
    return _connect == any4 || _connect == any6 ? remote : _connect;
}

unsigned short ExternalMtaInfo::port(unsigned short port) const
{
    return _port != 0 ? _port : port;
}

bool ExternalMtaInfo::usable(const Email::Deliverable &deliverable) const
{
    // A NAT gateway forwards plain port-25 deliveries only; a proxy carries any.
    if (_protocol != Local::ExternalMta::nat) return true;
    const auto &message = deliverable.message();
    if (message == nullptr) return true;
    const Email::Smarthost &smarthost = message->smarthost;
    long port = 0;
    if (smarthost.hostname().ascii() != nullptr && *smarthost.hostname().ascii() != '\0')
        port = portOf(smarthost.value()["port"]);
    else if (smarthost.configured().empty())
        return true;
    else if (smarthost.value().type() == fjson_type_null)
        port = smarthost.port();
    if (port == 0) port = 25;
    return static_cast<unsigned short>(port) == 25;
}

// The handler's class belongs to the SMTP layer, which links above this one: starting a handshake uses only its
// inline members, and the sanitizer's check of its dynamic type would need the type information linked here too.
__attribute__((no_sanitize("vptr"))) bool ExternalMtaInfo::handshake(Norvander::Network::TcpSocket *socket,
                                                                     const Norvander::Dns::IpAddress &local,
                                                                     const Norvander::Dns::IpAddress &remote,
                                                                     unsigned short port,
                                                                     Net::HandshakeHandler *handler) const
{
    switch (_protocol)
    {
    case Local::ExternalMta::http:
        handler->http(socket, remote, port);
        return true;
    case Local::ExternalMta::socks:
        handler->socks(socket, remote, port);
        return true;
    case Local::ExternalMta::haproxy:
    {
        Norvander::Network::ProxyHeader header(local, 0, remote, port);
        socket->write(reinterpret_cast<const char *>(header.data()), header.size());
        return false;
    }
    default:
        return false;
    }
}

} // namespace Status
