#pragma once
#include "dns/ipaddress.h"
#include "dns/mxrecords.h"

#include <string>
#include <vector>

namespace DNS
{
class Response;
}

namespace Norvander::Dns
{

class Context;

/// One address of a mail exchanger, with the best preference under which it was found.
class MxIpAddress : public IpAddress
{
public:
    MxIpAddress(const DNS::Ip &address, int preference, unsigned ttl, const char *hostname)
        : IpAddress(address), _preference(preference), _ttl(ttl), _hostname(hostname)
    {
    }
    virtual ~MxIpAddress() = default;

    int preference() const { return _preference; }
    unsigned ttl() const { return _ttl; }
    /// Held by the MxIpAddresses that holds this entry: an MX host or the domain; null when no host applies.
    const char *hostname() const { return _hostname; }

private:
    friend class MxIpAddresses;

    int _preference;
    unsigned _ttl;
    const char *_hostname;
};

/**
 * The mail exchangers of a domain with all their addresses, each address once,
 * best preference first: the blocking lookup's result and that of the
 * asynchronous MX-address job. Copies and moves keep every entry's host name
 * pointing into the object itself.
 */
class MxIpAddresses
{
public:
    /// Empty, for the asynchronous job to fill.
    explicit MxIpAddresses(const char *domain) : _domain(domain) {}
    /**
     * Blocking: the MX records, then the addresses of every exchanger (version 4,
     * 6, or any other value for both). Only a domain without MX records falls
     * back to its own IPv4 addresses (preference 0), and never with version 6.
     * Throws Exception when no address is found: ServerFailure "Unable to
     * respond" or Timeout "Request timeout" when an exchanger's lookup failed so,
     * else the failure of the MX or fallback lookup, or NoData.
     */
    MxIpAddresses(Context &context, const char *domain, int version);
    MxIpAddresses(const MxIpAddresses &other);
    MxIpAddresses(MxIpAddresses &&other) noexcept;
    MxIpAddresses &operator=(const MxIpAddresses &other);
    MxIpAddresses &operator=(MxIpAddresses &&other) noexcept;
    virtual ~MxIpAddresses() = default;

    const std::string &domain() const { return _domain; }
    const MxRecords &records() const { return _records; }
    /// Sets the (sorted) MX records and drops the entries, which could point at the old ones.
    void records(MxRecords &&records);

    /// The first MX record for the host (letters without case, a trailing dot ignored), or null.
    const MxRecord *record(const char *host) const;

    /// Adds the address, or moves an existing entry to this host when the preference is not worse.
    void append(const char *host, int preference, const DNS::Ip &address, unsigned ttl);
    /// Without a record: the domain at preference 0 when there are no MX records, else no host.
    void append(const MxRecord *record, const DNS::Ip &address, unsigned ttl);
    /// The addresses of an answer, under the MX record named by its question; never throws.
    void append(const DNS::Response &response);

    /// Lowest preference first; equal preferences in no defined order.
    void sort();

    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const MxIpAddress &operator[](size_t index) const { return _entries[index]; }
    std::vector<MxIpAddress>::const_iterator begin() const { return _entries.begin(); }
    std::vector<MxIpAddress>::const_iterator end() const { return _entries.end(); }

private:
    void implicit(Context &context);
    /// Where each entry's host name lives in other: -2 nowhere, -1 the domain, else the record index.
    std::vector<long> origins(const MxIpAddresses &other) const;
    void rebind(const std::vector<long> &origins);

    std::string _domain;
    MxRecords _records;
    std::vector<MxIpAddress> _entries;
};

} // namespace Norvander::Dns
