#pragma once
#include "dns/ipaddress.h"
#include "email/hash.h"
#include "foundation/json/value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
 *
 * Messages that name the same addresses (the configured defaults, above all)
 * share one read-only set with its lists; each walks the lists from a start of
 * its own, drawn at construction, so that they still spread. A change gives the
 * message a set of its own, shuffled anew.
 */
class Ips final
{
public:
    /// From a JSON array of address texts; elements that do not parse are skipped, a non-array gives no addresses.
    explicit Ips(const Norvander::JSON::Value &value);

    void add(const Norvander::Dns::IpAddress &address);
    /// Every member the range contains (none of the other family).
    void remove(const Norvander::Dns::IpRange &range);

    /// The address texts in set order.
    Norvander::JSON::Value json() const;

    /// By hash first; on equal hashes member by member, a proper prefix first.
    bool operator<(const Ips &other) const;
    bool operator==(const Ips &other) const { return hash() == other.hash() && set() == other.set(); }

    bool contains(const Norvander::Dns::IpAddress &address) const { return set().count(address) > 0; }
    size_t size() const { return set().size(); }
    bool empty() const { return set().empty(); }
    const std::set<Norvander::Dns::IpAddress> &set() const { return _shared->set; }
    /// The lists as shuffled for the set; positions (operator[]) begin elsewhere in them for each message.
    const std::vector<Norvander::Dns::IpAddress> &ipv4() const { return _shared->ipv4; }
    const std::vector<Norvander::Dns::IpAddress> &ipv6() const { return _shared->ipv6; }
    /// Position i of the IPv4 list followed by the IPv6 list, each walked from this message's start; i below size().
    const Norvander::Dns::IpAddress &operator[](size_t index) const
    {
        const auto &four = _shared->ipv4;
        if (index < four.size()) return four[(index + _start) % four.size()];
        const auto &six = _shared->ipv6;
        return six[(index - four.size() + _start) % six.size()];
    }
    const Hash &hash() const { return _shared->hash; }

    /// Rehashes and reshuffles after a change of the set.
    void fix();

private:
    struct Shared
    {
        std::set<Norvander::Dns::IpAddress> set;
        std::vector<Norvander::Dns::IpAddress> ipv4;
        std::vector<Norvander::Dns::IpAddress> ipv6;
        Hash hash;
    };

    /// A set of this message's own, to change.
    Shared &own();

    std::shared_ptr<const Shared> _shared;
    uint32_t _start = 0;
};

} // namespace Email
