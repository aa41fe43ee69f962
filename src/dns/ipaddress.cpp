/*
 * Builds addresses from text, from a resolver lookup or from a prefix length, and steps through
 * them in numeric order. Text is tried as a literal first, so getaddrinfo runs only when that
 * fails. The other members work directly on the inherited version and big-endian bytes.
 */
#include "dns/ipaddress.h"

#include "dns/gaiexception.h"
#include "dns/ipmask.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Dns
{

IpAddress::IpAddress(const char *text, bool lookup)
{
    if (numeric(text)) return;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Without lookup, getaddrinfo may only parse the text, so a host name fails here instead of
    // causing a blocking query.
    if (!lookup) hints.ai_flags = AI_NUMERICHOST;
    addrinfo *result = nullptr;
    int code = getaddrinfo(text, nullptr, &hints, &result);
    if (code != 0) throw GaiException(code, result);
    if (result == nullptr) throw GaiException(EAI_NONAME);
    const sockaddr *address = result->ai_addr;
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) throw GaiException(EAI_FAMILY, result);
    DNS::Ip::operator=(DNS::Ip(address));
    freeaddrinfo(result);
}

IpAddress::IpAddress(const IpMask &mask)
{
    size_t bytes;
    if (mask.version() == 4)
        bytes = 4;
    else if (mask.version() == 6)
        bytes = 16;
    else
        throw std::runtime_error("invalid ip version");
    _version = static_cast<uint8_t>(mask.version());
    unsigned prefix = mask.prefix();
    for (size_t i = 0; i < bytes; ++i)
    {
        unsigned bits = prefix >= 8 ? 8 : prefix;
        // The cast keeps the low byte of the shift. Prefix 20 takes 8, 8, 4 and 0 bits and gives
        // 255.255.240.0.
        _data[i] = static_cast<unsigned char>(0xff00u >> bits);
        prefix -= bits;
    }
}

IpAddress &IpAddress::operator++()
{
    size_t bytes = _version == 4 ? 4 : 16;
    size_t full = 0;
    while (full < bytes && _data[full] == 0xff)
        ++full;
    // The highest address is caught before any byte changes, as the carry below would wrap it to
    // all zeros.
    if (full == bytes) return *this;
    for (size_t i = bytes; i-- > 0;)
        if (++_data[i] != 0) break;
    if (_version == 6) assign6(_data);
    return *this;
}

IpAddress IpAddress::operator++(int)
{
    IpAddress old(*this);
    ++*this;
    return old;
}

bool IpAddress::loopback() const
{
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return version() == 4 ? data()[0] == 127 : std::memcmp(data(), one, 16) == 0;
}

bool IpAddress::unspecified() const
{
    static const unsigned char zero[16] = {};
    return version() == 4 ? data()[0] == 0 : std::memcmp(data(), zero, 16) == 0;
}

} // namespace Norvander::Dns
