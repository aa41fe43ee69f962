/*
 * Gathers the addresses of a domain's mail exchangers and keeps one entry for each address. The
 * entries don't own their host names: they point into _domain or _records, so changing either
 * means clearing or rebinding the entries. The blocking constructor fetches the records, appends
 * each exchanger's addresses and sorts. A caller that fills the object step by step sets the
 * records first, then appends, then calls sort, as append leaves the order alone.
 */
#include "dns/mxipaddresses.h"

#include "dns/exception.h"
#include "dns/ipaddresses.h"
#include "dns/resolver/record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Dns
{

namespace
{
/// The same DNS name: letters without regard to case, a trailing dot ignored.
bool samename(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    // One trailing dot is dropped from each name, so "Mail.Example.COM." equals
    // "mail.example.com".
    if (la > 0 && a[la - 1] == '.') --la;
    if (lb > 0 && b[lb - 1] == '.') --lb;
    return la == lb && strncasecmp(a, b, la) == 0;
}
} // namespace

MxIpAddresses::MxIpAddresses(Context &context, const char *domain, int version) : _domain(domain)
{
    try
    {
        MxRecords records(context, domain);
        records.sort();
        // Stored before any entry is appended, since the entries will point at the host names in
        // here.
        _records = std::move(records);
    }
    catch (const Exception &error)
    {
        // RFC 5321 section 5.1: the domain itself is the exchanger only when it
        // publishes no MX records at all.
        if (error.type() != Error::NoData || version == 6) throw;
        implicit(context);
        return;
    }

    size_t servfails = 0, timeouts = 0;
    for (const MxRecord &record : _records)
    {
        // One exchanger's failure doesn't stop the others; it counts only if no address is found
        // at all.
        try
        {
            IpAddresses addresses(context, record.hostname(), version);
            for (size_t i = 0; i < addresses.size(); ++i)
                append(record.hostname(), record.preference(), addresses[i], addresses.ttl(i));
        }
        catch (const Exception &error)
        {
            if (error.type() == Error::ServerFailure) ++servfails;
            if (error.type() == Error::Timeout) ++timeouts;
        }
    }
    // Exchangers without addresses are a failure of the domain's mail setup, not a
    // reason to try the domain itself.
    if (_entries.empty())
    {
        // A server failure outranks a timeout, and both outrank NoData: one SERVFAIL among three
        // timeouts is reported as ServerFailure.
        if (servfails > 0) throw Exception(Error::ServerFailure);
        if (timeouts > 0) throw Exception(Error::Timeout);
        throw Exception(Error::NoData);
    }
    sort();
}

void MxIpAddresses::implicit(Context &context)
{
    // The fallback asks for IPv4 even when both versions were wanted. A failure here leaves the
    // constructor as it is.
    IpAddresses addresses(context, _domain.c_str(), 4);
    for (size_t i = 0; i < addresses.size(); ++i)
        append(_domain.c_str(), 0, addresses[i], addresses.ttl(i));
    sort();
}

std::vector<long> MxIpAddresses::origins(const MxIpAddresses &other) const
{
    std::vector<long> result;
    result.reserve(other._entries.size());
    for (const MxIpAddress &entry : other._entries)
    {
        long origin = -2;
        // Pointers are compared, not text, as the question is which string the entry refers to. An
        // entry pointing at the third record's host name gives 2.
        if (entry._hostname == other._domain.c_str()) origin = -1;
        for (size_t i = 0; origin == -2 && i < other._records.size(); ++i)
        {
            if (entry._hostname == other._records[i].hostname()) origin = static_cast<long>(i);
        }
        result.push_back(origin);
    }
    return result;
}

void MxIpAddresses::rebind(const std::vector<long> &origins)
{
    for (size_t i = 0; i < _entries.size(); ++i)
    {
        long origin = origins[i];
        // Origins are matched to entries by position, so the entries must not be reordered between
        // origins and this call.
        _entries[i]._hostname = origin == -1 ? _domain.c_str() : origin >= 0 ? _records[origin].hostname() : nullptr;
    }
}

MxIpAddresses::MxIpAddresses(const MxIpAddresses &other)
    : _domain(other._domain), _records(other._records), _entries(other._entries)
{
    // The copied entries still point into the other object and would dangle once it is gone.
    rebind(origins(other));
}

// Delegating first gives the move assignment a fully built object to work on.
MxIpAddresses::MxIpAddresses(MxIpAddresses &&other) noexcept : MxIpAddresses(other._domain.c_str())
{
    *this = std::move(other);
}

MxIpAddresses &MxIpAddresses::operator=(const MxIpAddresses &other)
{
    if (this == &other) return *this;
    // Worked out before anything is assigned, while the entries still point into the other
    // object's strings.
    std::vector<long> where = origins(other);
    _domain = other._domain;
    _records = other._records;
    _entries = other._entries;
    rebind(where);
    return *this;
}

MxIpAddresses &MxIpAddresses::operator=(MxIpAddresses &&other) noexcept
{
    if (this == &other) return *this;
    // Moving needs this too: a short std::string keeps its characters inside the object, so they
    // get a new address. The origins must be known before the first move.
    std::vector<long> where = origins(other);
    _domain = std::move(other._domain);
    _records = std::move(other._records);
    _entries = std::move(other._entries);
    rebind(where);
    return *this;
}

void MxIpAddresses::records(MxRecords &&records)
{
    _records = std::move(records);
    _entries.clear();
}

const MxRecord *MxIpAddresses::record(const char *host) const
{
    for (const MxRecord &record : _records)
    {
        if (samename(record.hostname(), host)) return &record;
    }
    return nullptr;
}

void MxIpAddresses::append(const char *host, int preference, const DNS::Ip &address, unsigned ttl)
{
    for (MxIpAddress &entry : _entries)
    {
        if (entry != address) continue;
        // At equal preference the later host wins. An address held at 10 ignores a host at 20, but
        // another host at 10 takes over its name and TTL.
        if (preference > entry._preference) return;
        entry._hostname = host;
        entry._preference = preference;
        entry._ttl = ttl;
        return;
    }
    // Only the pointer is stored. The host must be the text of _domain or of a record here, as a
    // copy of this object sets any other pointer to null.
    _entries.emplace_back(address, preference, ttl, host);
}

void MxIpAddresses::append(const MxRecord *record, const DNS::Ip &address, unsigned ttl)
{
    if (record != nullptr) return append(record->hostname(), record->preference(), address, ttl);
    // When there are MX records but none was given, the entry gets no host, yet still sorts first
    // with preference 0.
    append(_records.empty() ? _domain.c_str() : nullptr, 0, address, ttl);
}

void MxIpAddresses::append(const DNS::Response &response)
{
    try
    {
        // The question's name picks the record for the whole answer, so addresses reached through
        // an alias still count for the exchanger that was asked about.
        const MxRecord *owner = record(DNS::Question(response, 0).name());
        IpAddresses addresses;
        addresses.append(response);
        for (size_t i = 0; i < addresses.size(); ++i)
            append(owner, addresses[i], addresses.ttl(i));
    }
    catch (const std::runtime_error &)
    {
        // no readable question: nothing to add
    }
}

void MxIpAddresses::sort()
{
    // Entries change places but the strings they point to stay put, so the host names remain
    // valid.
    std::sort(_entries.begin(), _entries.end(),
              [](const MxIpAddress &a, const MxIpAddress &b) { return a._preference < b._preference; });
}

} // namespace Norvander::Dns
