#pragma once
/*
 * The resolver library's address value: version 4 or 6 and 16 bytes in network
 * order (an IPv4 address uses the first 4). IPv4-mapped IPv6 data always becomes
 * the version-4 address, so one host never has two spellings in a map.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace DNS
{

class A;
class AAAA;
class Record;

/// Whether 16 address bytes are ::ffff:a.b.c.d.
bool isv4mapped(const unsigned char *data);

class Ip
{
public:
    /// 0.0.0.0.
    Ip() = default;
    /// A numeric IPv4 or IPv6 text; throws "invalid IP address supplied" or "wrong IP protocol version supplied".
    explicit Ip(const char *text);
    /// AF_INET or AF_INET6 only; throws "wrong type" for any other family.
    explicit Ip(const sockaddr *address);
    Ip(const in_addr *address);
    Ip(const in_addr &address);
    Ip(const in6_addr *address);
    Ip(const in6_addr &address);
    explicit Ip(const A &record);
    explicit Ip(const AAAA &record);
    /// Throws "Ips can only be extracted from A and AAAA records" for other types.
    explicit Ip(const Record &record);
    Ip(const Ip &) = default;
    Ip &operator=(const Ip &) = default;
    Ip &operator=(const in6_addr *address);
    virtual ~Ip() = default;

    unsigned version() const { return _version; }
    const unsigned char *data() const { return _data; }
    /// 4, 16, or 0 for a version that is neither.
    size_t size() const { return _version == 4 ? 4 : _version == 6 ? 16 : 0; }

    operator const in_addr *() const { return reinterpret_cast<const in_addr *>(_data); }
    operator const in6_addr *() const { return reinterpret_cast<const in6_addr *>(_data); }
    operator const in_addr &() const { return *reinterpret_cast<const in_addr *>(_data); }
    operator const in6_addr &() const { return *reinterpret_cast<const in6_addr *>(_data); }

    int compare(const Ip &other) const;
    bool operator<(const Ip &other) const { return compare(other) < 0; }
    bool operator>(const Ip &other) const { return compare(other) > 0; }
    bool operator<=(const Ip &other) const { return compare(other) <= 0; }
    bool operator>=(const Ip &other) const { return compare(other) >= 0; }
    bool operator==(const Ip &other) const { return compare(other) == 0; }
    bool operator!=(const Ip &other) const { return compare(other) != 0; }

    // Mask arithmetic keeps the version of the left side: a mask is never turned
    // into the other family half-way through a computation.
    Ip operator~() const;
    Ip &operator&=(const Ip &other);
    Ip &operator|=(const Ip &other);

protected:
    /**
     * The common spellings through inet_pton, without the allocations of
     * getaddrinfo; where inet_pton accepts a text both give the same address.
     * False leaves the rarer numeric forms (short IPv4, scoped IPv6) to getaddrinfo.
     */
    bool numeric(const char *text);
    /// Takes 16 bytes of IPv6 data, turning a mapped address into version 4.
    void assign6(const unsigned char *data);
    void assign4(const unsigned char *data);

    uint8_t _version = 4;
    alignas(4) unsigned char _data[16] = {};
};

std::ostream &operator<<(std::ostream &stream, const Ip &ip);

/// The socket address of the address and port (sockaddr_in or sockaddr_in6); returns its length.
socklen_t socketaddress(const Ip &ip, uint16_t port, sockaddr_storage &storage);

/// The text form of an address, without allocation.
class Printable
{
public:
    /// Throws the strerror text when inet_ntop fails.
    explicit Printable(const Ip &ip);
    virtual ~Printable() = default;

    const char *data() const { return _buffer; }
    size_t size() const;
    operator const char *() const { return _buffer; }

private:
    char _buffer[46];
};

std::ostream &operator<<(std::ostream &stream, const Printable &printable);

} // namespace DNS
