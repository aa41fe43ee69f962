#pragma once
#include "dns/ipaddress.h"
#include "dns/iprange.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Norvander::Network
{

class TcpSocket;

/**
 * A PROXY protocol version 2 header: read synchronously from a freshly
 * accepted connection (blocking the calling thread for at most the time-out),
 * parsed from bytes an event-driven reader collected,
 * or built to start an outgoing connection through a relay. Reading consumes
 * exactly the header, so the protocol that follows starts with the next byte.
 */
class ProxyHeader
{
public:
    static constexpr size_t fixedSize = 16;
    static constexpr size_t maximumBlock = 216;

    /// Reads a header, waiting at most `timeout` seconds in all; throws std::runtime_error.
    ProxyHeader(const TcpSocket *socket, double timeout);
    ProxyHeader(int descriptor, double timeout);
    /**
     * Parses a header already received: `size` must be the fixed part plus the
     * length it announces (bytes 14 and 15). Throws "HAProxy header is not correct".
     */
    ProxyHeader(const unsigned char *data, size_t size);
    /// From the fixed part: the size of the whole header, or 0 when these bytes start no version 2 header.
    static size_t expected(const unsigned char *fixed);
    /// Builds a header; throws "ip version mismatch" or "unsupported ip version".
    ProxyHeader(const DNS::Ip &source, uint16_t sourcePort, const DNS::Ip &destination, uint16_t destinationPort);
    virtual ~ProxyHeader() = default;

    /**
     * A header is honoured only from a relay the configuration trusts: reads one
     * when the socket's peer lies in `trusted`; otherwise reads nothing (the
     * bytes stay for the protocol) and gives no header. Throws as the reading
     * constructor does.
     */
    static std::optional<ProxyHeader> accept(const TcpSocket *socket, const std::vector<Dns::IpRange> &trusted,
                                             double timeout);
    static bool trusted(const std::vector<Dns::IpRange> &trusted, const DNS::Ip &peer);

    /// The wire form: the fixed part and the address block (TLVs not included).
    const unsigned char *data() const { return _header; }
    size_t size() const { return fixedSize + blockSize(family()); }

    int version() const { return _header[12] >> 4; }
    /// 0 local, 1 proxy.
    int command() const { return _header[12] & 0x0f; }
    /// 0 unspecified, 1 IPv4, 2 IPv6, 3 unix.
    int family() const { return _header[13] >> 4; }
    int transport() const { return _header[13] & 0x0f; }
    size_t length() const { return (size_t(_header[14]) << 8) | _header[15]; }
    const std::vector<unsigned char> &tlvs() const { return _tlvs; }

    /// 0.0.0.0 and port 0 unless the family is IPv4 or IPv6.
    Dns::IpAddress source() const;
    Dns::IpAddress destination() const;
    uint16_t sourcePort() const;
    uint16_t destinationPort() const;

    /// Whether the client connection used TLS (the client flags of TLV 0x20).
    bool secure() const;

    static size_t blockSize(int family) { return family == 1 ? 12 : family == 2 ? 36 : family == 3 ? 216 : 0; }

private:
    uint16_t port(size_t offset) const;

    unsigned char _header[fixedSize + maximumBlock] = {};
    std::vector<unsigned char> _tlvs;
};

} // namespace Norvander::Network
