#pragma once
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <vector>

namespace Norvander::Dns
{
class IpAddresses;
class MxRecords;
} // namespace Norvander::Dns

namespace Identifier
{

class MX;

/// One address of a destination, with the mail host, MX rank and preference it came from and when it expires.
class ExpirableIp
{
public:
    ExpirableIp(const Norvander::Dns::IpAddress &address, const Norvander::Dns::Hostname &host, int32_t rank,
                int32_t preference, uint32_t ttl, double expire)
        : address(address), host(host), rank(rank), preference(preference), ttl(ttl), expire(expire)
    {
    }
    virtual ~ExpirableIp() = default;
    ExpirableIp(const ExpirableIp &) = default;
    ExpirableIp(ExpirableIp &&) noexcept = default;
    ExpirableIp &operator=(const ExpirableIp &) = default;
    ExpirableIp &operator=(ExpirableIp &&) noexcept = default;

    /// Rank, then address, then the later expiry first.
    bool operator<(const ExpirableIp &other) const;

    Norvander::Dns::IpAddress address;
    Norvander::Dns::Hostname host;
    int32_t rank;
    /// The MX preference number of the host, 0 when not known; shown as the address's weight.
    int32_t preference;
    uint32_t ttl;
    /// Event-loop time.
    double expire;
};

/**
 * The address identity of a destination: every address at most once, sorted, each with the data of its best-ranked
 * mail host. Compared by the ranks and addresses only.
 */
class Ips
{
public:
    Ips() = default;
    /// The override addresses of a name (the DNS overrides' remote IPs): rank 0, preference 0, valid for an hour.
    Ips(const std::vector<Norvander::Dns::IpAddress> &ips, const Norvander::Dns::Hostname &name, double now);
    virtual ~Ips() = default;
    Ips(const Ips &) = default;
    Ips(Ips &&) noexcept = default;
    Ips &operator=(const Ips &) = default;
    Ips &operator=(Ips &&) noexcept = default;

    /// The addresses of one host, which takes its rank and preference from the MX identity and the answer.
    void add(const Norvander::Dns::Hostname &host, const Norvander::Dns::MxRecords &records, const MX &mx,
             const Norvander::Dns::IpAddresses &addresses, double now);
    /// Adds or updates one address; does not sort.
    void update(const Norvander::Dns::Hostname &host, const Norvander::Dns::IpAddress &address, int preference,
                int rank, unsigned int ttl, double now);
    /// Merges the elements of `other` that have not expired; one that expires at `now` has not yet.
    void add(const Ips &other, double now);
    /// Merges only when every address of `other` is here already; returns whether it did.
    bool update(const Ips &other, double now);

    bool contains(const Norvander::Dns::IpAddress &address) const { return ip(address) != nullptr; }
    const ExpirableIp *ip(const Norvander::Dns::IpAddress &address) const;
    /// The earliest expiry; the largest double when empty.
    double expire() const;

    const std::vector<ExpirableIp> &addresses() const { return _addresses; }
    size_t size() const { return _addresses.size(); }
    bool empty() const { return _addresses.empty(); }
    std::vector<ExpirableIp>::const_iterator begin() const { return _addresses.begin(); }
    std::vector<ExpirableIp>::const_iterator end() const { return _addresses.end(); }

    bool operator<(const Ips &other) const;
    bool operator==(const Ips &other) const;

private:
    ExpirableIp *find(const Norvander::Dns::IpAddress &address);
    void sort();

    std::vector<ExpirableIp> _addresses;
};

} // namespace Identifier
