#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Dns::Spf2::Cidr
{

/// "/n" with n from 0 to 32; `consumed` tells how much of the text it took.
class Ip4
{
public:
    /// Throws "invalid ipv4-cidr-length" or "illegal ipv4-cidr-length".
    explicit Ip4(const char *text);
    virtual ~Ip4() = default;

    uint32_t length = 0;
    size_t consumed = 0;
};

/// "/n" with n from 0 to 128.
class Ip6
{
public:
    /// Throws "invalid ipv6-cidr-length" or "illegal ipv6-cidr-length".
    explicit Ip6(const char *text);
    virtual ~Ip6() = default;

    uint32_t length = 0;
    size_t consumed = 0;
};

/**
 * The prefix lengths of a and mx: an IPv4 length, an IPv6 length ("//n"), or
 * both ("/24//64"). A version without a length compares whole addresses.
 */
class Dual
{
public:
    /// Throws "invalid dual-cidr-length" and the errors of the lengths.
    explicit Dual(const char *text);
    virtual ~Dual() = default;

    /// The prefix for a client of this version (4 or 6), or -1 when none was written for it.
    int length(unsigned version) const { return version == 6 ? ip6 : ip4; }

    int ip4 = -1;
    int ip6 = -1;
    size_t consumed = 0;
};

} // namespace Norvander::Dns::Spf2::Cidr
