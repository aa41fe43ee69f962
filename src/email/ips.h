#pragma once
#include "dns/ipaddress.h"
#include "email/hash.h"
#include "foundation/json/value.h"

#include <cstddef>
#include <set>
#include <vector>

namespace Norvander::Dns
{
class IpRange;
}

namespace Email
{

/**
 * The local addresses a message may be sent from: an ordered set (IPv4 before
 * IPv6, then by bytes), the same addresses in two randomly ordered lists (one
 * per family, shuffled again after every change, so that messages spread over
 * their addresses) and a hash of the set, which lets queues compare sets in
 * constant time in the common case. One thread at a time.
 */
class Ips
{
public:
    /// From a JSON array of address texts; elements that do not parse are skipped, a non-array gives no addresses.
    explicit Ips(const Norvander::JSON::Value &value);
    virtual ~Ips() = default;

    void add(const Norvander::Dns::IpAddress &address);
    /// Every member the range contains (none of the other family).
    void remove(const Norvander::Dns::IpRange &range);

    /// The address texts in set order.
    Norvander::JSON::Value json() const;

    /// By hash first; on equal hashes member by member, a proper prefix first.
    bool operator<(const Ips &other) const;
    bool operator==(const Ips &other) const { return _hash == other._hash && _set == other._set; }

    bool contains(const Norvander::Dns::IpAddress &address) const { return _set.count(address) > 0; }
    size_t size() const { return _set.size(); }
    bool empty() const { return _set.empty(); }
    const std::set<Norvander::Dns::IpAddress> &set() const { return _set; }
    const std::vector<Norvander::Dns::IpAddress> &ipv4() const { return _ipv4; }
    const std::vector<Norvander::Dns::IpAddress> &ipv6() const { return _ipv6; }
    /// Position i of the IPv4 list followed by the IPv6 list; i below size().
    const Norvander::Dns::IpAddress &operator[](size_t index) const
    {
        return index < _ipv4.size() ? _ipv4[index] : _ipv6[index - _ipv4.size()];
    }
    const Hash &hash() const { return _hash; }

    /// Rehashes and reshuffles after a change of the set.
    void fix();

private:
    std::set<Norvander::Dns::IpAddress> _set;
    std::vector<Norvander::Dns::IpAddress> _ipv4;
    std::vector<Norvander::Dns::IpAddress> _ipv6;
    Hash _hash;
};

} // namespace Email
