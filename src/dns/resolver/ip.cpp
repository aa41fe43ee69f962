/*
 * Holds IPv4 and IPv6 addresses as one comparable value, built from text, socket addresses or
 * records and turned back into text or a socket address. Raw address bytes enter through assign4
 * or assign6, and assign6 stores an IPv4-mapped address as version 4, so both spellings compare
 * equal. The version then decides how many of the 16 bytes count in comparisons, masks and output.
 */
#include "dns/resolver/ip.h"

#include "dns/resolver/extractor.h"
#include "dns/resolver/record.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace DNS
{

namespace
{
const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
} // namespace

bool isv4mapped(const unsigned char *data)
{
    return memcmp(data, mappedPrefix, sizeof mappedPrefix) == 0;
}

void Ip::assign4(const unsigned char *data)
{
    _version = 4;
    memcpy(_data, data, 4);
    // Clears what a former IPv6 value may have left behind.
    memset(_data + 4, 0, 12);
}

void Ip::assign6(const unsigned char *data)
{
    if (isv4mapped(data))
    {
        assign4(data + 12);
        return;
    }
    _version = 6;
    memcpy(_data, data, 16);
}

bool Ip::numeric(const char *text)
{
    unsigned char buffer[16];
    if (text == nullptr) return false;
    if (inet_pton(AF_INET, text, buffer) == 1)
        assign4(buffer);
    else if (inet_pton(AF_INET6, text, buffer) == 1)
        assign6(buffer);
    else
        return false;
    return true;
}

Ip::Ip(const char *text)
{
    if (numeric(text)) return;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST keeps getaddrinfo from resolving names, so a host name fails here instead of
    // starting a lookup. A short form such as "10.1" passes and gives 10.0.0.1.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *result = nullptr;
    if (text == nullptr || getaddrinfo(text, nullptr, &hints, &result) != 0 || result == nullptr)
        throw std::runtime_error("invalid IP address supplied");
    try
    {
        *this = Ip(result->ai_addr);
    }
    catch (const std::runtime_error &)
    {
        // The list must be freed on this path too, before the new throw leaves the constructor.
        freeaddrinfo(result);
        throw std::runtime_error("wrong IP protocol version supplied");
    }
    freeaddrinfo(result);
}

// Only the address bytes are taken; the port and an IPv6 scope are dropped.
Ip::Ip(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        assign4(reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr));
    else if (address->sa_family == AF_INET6)
        assign6(reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr));
    else
        throw std::runtime_error("wrong type");
}

Ip::Ip(const in_addr *address)
{
    assign4(reinterpret_cast<const unsigned char *>(address));
}
Ip::Ip(const in_addr &address) : Ip(&address) {}
Ip::Ip(const in6_addr *address)
{
    assign6(reinterpret_cast<const unsigned char *>(address));
}
Ip::Ip(const in6_addr &address) : Ip(&address) {}
Ip::Ip(const A &record) : Ip(record.ip()) {}
Ip::Ip(const AAAA &record) : Ip(record.ip()) {}
Ip::Ip(const Record &record) : Ip(extract(record)) {}

Ip &Ip::operator=(const in6_addr *address)
{
    assign6(reinterpret_cast<const unsigned char *>(address));
    return *this;
}

int Ip::compare(const Ip &other) const
{
    if (this == &other) return 0;
    // Version 4 sorts before version 6. Within a version the bytes are in network order, so memcmp
    // gives the numeric order.
    if (_version != other._version) return int(_version) - int(other._version);
    if (_version == 4) return memcmp(_data, other._data, 4);
    if (_version == 6) return memcmp(_data, other._data, 16);
    return 0;
}

Ip Ip::operator~() const
{
    Ip result;
    size_t count = _version == 6 ? 16 : 4;
    result._version = _version == 6 ? 6 : 4;
    for (size_t i = 0; i < count; ++i)
        result._data[i] = static_cast<unsigned char>(~_data[i]);
    return result;
}

Ip &Ip::operator&=(const Ip &other)
{
    if (other._version != _version) return *this;
    size_t count = _version == 6 ? 16 : 4;
    for (size_t i = 0; i < count; ++i)
        _data[i] &= other._data[i];
    return *this;
}

Ip &Ip::operator|=(const Ip &other)
{
    if (other._version != _version) return *this;
    size_t count = _version == 6 ? 16 : 4;
    for (size_t i = 0; i < count; ++i)
        _data[i] |= other._data[i];
    return *this;
}

std::ostream &operator<<(std::ostream &stream, const Ip &ip)
{
    return stream << Printable(ip);
}

socklen_t socketaddress(const Ip &ip, uint16_t port, sockaddr_storage &storage)
{
    // Zeroing first clears the fields not set below, such as the IPv6 scope and flow label.
    storage = sockaddr_storage{};
    if (ip.version() == 6)
    {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        memcpy(&in6->sin6_addr, ip.data(), 16);
        return sizeof(sockaddr_in6);
    }
    auto *in = reinterpret_cast<sockaddr_in *>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    memcpy(&in->sin_addr, ip.data(), 4);
    return sizeof(sockaddr_in);
}

Printable::Printable(const Ip &ip)
{
    // 16 bytes hold the longest IPv4 text, 15 characters and the terminator.
    const char *result = ip.version() == 4 ? inet_ntop(AF_INET, ip.data(), _buffer, 16)
                                           : inet_ntop(AF_INET6, ip.data(), _buffer, sizeof _buffer);
    if (result == nullptr) throw std::runtime_error(strerror(errno));
}

size_t Printable::size() const
{
    return strlen(_buffer);
}

std::ostream &operator<<(std::ostream &stream, const Printable &printable)
{
    return stream.write(printable.data(), static_cast<std::streamsize>(printable.size()));
}

} // namespace DNS
