#pragma once
#include <cstdint>

namespace Norvander::Dns
{
class IpAddress;
}

namespace Email
{

/**
 * A 64-bit FNV-1a variant over addresses: each IPv4 address is folded in as
 * one 32-bit word, each IPv6 address as two 64-bit words (words read in the
 * machine's little-endian order), then the hash is multiplied by the 32-bit FNV
 * prime. The hash of address sets and of tried address pairs.
 */
class Hash final
{
public:
    static constexpr uint64_t basis = 2166136261ULL;
    static constexpr uint64_t prime = 16777619ULL;

    Hash() = default;
    explicit Hash(uint64_t value) : _value(value) {}

    void add(const Norvander::Dns::IpAddress &address);

    uint64_t value() const { return _value; }
    bool operator==(const Hash &other) const { return _value == other._value; }
    bool operator!=(const Hash &other) const { return _value != other._value; }
    bool operator<(const Hash &other) const { return _value < other._value; }

private:
    uint64_t _value = basis;
};

} // namespace Email
