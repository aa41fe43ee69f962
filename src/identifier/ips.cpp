/*
 * Collects the addresses of a destination into one list without duplicates, each with a rank and
 * an expiry. Addresses come in through update() for a single answer or through add() for a whole
 * other list, and both look for an existing entry first. The comparisons walk two lists index by
 * index, so they depend on the sort that ends each bulk change.
 */
#include "identifier/ips.h"
#include "dns/ipaddresses.h"
#include "dns/mxrecords.h"
#include "identifier/mx.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <strings.h>

namespace Identifier
{

namespace
{
bool sameName(const char *a, const char *b)
{
    return strcasecmp(a == nullptr ? "" : a, b == nullptr ? "" : b) == 0;
}
} // namespace

bool ExpirableIp::operator<(const ExpirableIp &other) const
{
    if (rank != other.rank) return rank < other.rank;
    if (address != other.address) return address < other.address;
    return expire > other.expire;
}

Ips::Ips(const std::vector<Norvander::Dns::IpAddress> &ips, const Norvander::Dns::Hostname &name, double now)
{
    // A repeated address finds its first entry in update() and does not add a second.
    for (const auto &address : ips)
        update(name, address, 0, 0, 3600, now);
    sort();
}

void Ips::add(const Norvander::Dns::Hostname &host, const Norvander::Dns::MxRecords &records, const MX &mx,
              const Norvander::Dns::IpAddresses &addresses, double now)
{
    // Both stay 0 when the host is not in the MX list; the preference also stays 0 when no record
    // matches.
    int rank = 0;
    int preference = 0;
    for (const MxServer &server : mx.mxs().servers())
    {
        if (!sameName(server.host().ascii(), host.ascii())) continue;
        rank = static_cast<int>(server.rank());
        const char *ascii = server.host().ascii() == nullptr ? "" : server.host().ascii();
        for (const auto &record : records)
        {
            if (std::strcmp(record.hostname(), ascii) != 0) continue;
            preference = record.preference();
            break;
        }
        break;
    }
    for (size_t index = 0; index < addresses.size(); ++index)
        update(host, addresses[index], preference, rank, addresses.ttl(index), now);
    sort();
}

void Ips::update(const Norvander::Dns::Hostname &host, const Norvander::Dns::IpAddress &address, int preference,
                 int rank, unsigned int ttl, double now)
{
    ExpirableIp *element = find(address);
    if (element == nullptr)
    {
        _addresses.emplace_back(address, host, rank, preference, ttl, now + ttl);
        return;
    }
    // a shared address carries the data of its best-ranked host, and the host that named it first
    if (element->rank < rank) return;
    // Reached on an equal or better rank. The expiry never moves back: an entry of rank 2 expiring
    // at 1500, updated at 1000 with rank 1 and a TTL of 300, gets rank 1 and TTL 300 but still
    // expires at 1500.
    element->rank = rank;
    element->preference = preference;
    element->ttl = ttl;
    element->expire = std::max(element->expire, now + ttl);
}

void Ips::add(const Ips &other, double now)
{
    for (const ExpirableIp &theirs : other._addresses)
    {
        // an answer with a TTL of 0 is good for the moment it arrived in
        if (theirs.expire < now) continue;
        // A better rank replaces the whole entry, host and expiry included, even if it then
        // expires sooner; an equal rank only extends the expiry.
        ExpirableIp *element = find(theirs.address);
        if (element == nullptr)
            _addresses.push_back(theirs);
        else if (element->rank > theirs.rank)
            *element = theirs;
        else if (element->rank == theirs.rank)
            element->expire = std::max(element->expire, theirs.expire);
    }
    sort();
}

bool Ips::update(const Ips &other, double now)
{
    // Addresses are unique, so a longer list cannot be contained in this one. A refusal leaves
    // this list untouched, and expired entries of the other list count too. An empty one is
    // accepted.
    if (_addresses.size() < other._addresses.size()) return false;
    for (const ExpirableIp &theirs : other._addresses)
        if (!contains(theirs.address)) return false;
    add(other, now);
    return true;
}

const ExpirableIp *Ips::ip(const Norvander::Dns::IpAddress &address) const
{
    // A linear search, as the list is ordered by rank before address. The pointer does not outlast
    // a later insertion or sort.
    for (const ExpirableIp &element : _addresses)
        if (element.address == address) return &element;
    return nullptr;
}

ExpirableIp *Ips::find(const Norvander::Dns::IpAddress &address)
{
    return const_cast<ExpirableIp *>(ip(address));
}

double Ips::expire() const
{
    double earliest = std::numeric_limits<double>::max();
    for (const ExpirableIp &element : _addresses)
        earliest = std::min(earliest, element.expire);
    return earliest;
}

bool Ips::operator<(const Ips &other) const
{
    // The shorter list comes first; at equal size the first differing rank or address decides.
    if (_addresses.size() != other._addresses.size()) return _addresses.size() < other._addresses.size();
    for (size_t index = 0; index < _addresses.size(); ++index)
    {
        const ExpirableIp &a = _addresses[index];
        const ExpirableIp &b = other._addresses[index];
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.address != b.address) return a.address < b.address;
    }
    return false;
}

bool Ips::operator==(const Ips &other) const
{
    // Lists that differ only in hosts, preferences, TTLs or expiries are equal.
    return !(*this < other) && !(other < *this);
}

void Ips::sort()
{
    std::sort(_addresses.begin(), _addresses.end());
}

} // namespace Identifier
