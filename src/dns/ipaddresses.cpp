/*
 * Collects the addresses of one host, either by blocking queries in the constructor or from a
 * response handed to append. Every path ends in the append that takes one address and its TTL,
 * which keeps the two vectors the same length, so one index serves both. Duplicates are kept.
 */
#include "dns/ipaddresses.h"

#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/exception.h"
#include "dns/resolver/record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvander::Dns
{

namespace
{
// Record data has no alignment: the bytes are copied, never read through a cast.
DNS::Ip ipv4(const unsigned char *bytes)
{
    in_addr address;
    memcpy(&address, bytes, sizeof address);
    return DNS::Ip(address);
}

DNS::Ip ipv6(const unsigned char *bytes)
{
    in6_addr address;
    memcpy(&address, bytes, sizeof address);
    return DNS::Ip(address);
}
} // namespace

IpAddresses::IpAddresses(Context &context, const char *name, int version)
{
    try
    {
        // Text that is no literal makes this constructor throw, which is how a host name gets
        // through to the queries.
        append(DNS::Ip(name), 0);
        return;
    }
    catch (const std::runtime_error &)
    {
        // a host name, not a literal
    }
    if (version != 6)
    {
        try
        {
            append(ARecords(context, name));
        }
        catch (const Exception &error)
        {
            // When both versions are wanted, only NoData lets the AAAA query go ahead; a server
            // failure or timeout ends the lookup here.
            if (version == 4 || error.type() != Error::NoData) throw;
        }
        if (version == 4) return;
    }
    try
    {
        append(AaaaRecords(context, name));
    }
    catch (const Exception &error)
    {
        // NoData is forgiven only if the A query found something. With two IPv4 addresses and no
        // AAAA records the list holds two; with neither kind the exception leaves the constructor.
        if (error.type() != Error::NoData || empty()) throw;
    }
}

unsigned IpAddresses::ttl() const
{
    return _ttls.empty() ? 0 : *std::min_element(_ttls.begin(), _ttls.end());
}

void IpAddresses::append(const DNS::Ip &address, unsigned ttl)
{
    _addresses.emplace_back(address);
    _ttls.push_back(ttl);
}

void IpAddresses::append(const ARecords &records)
{
    for (const ARecord &record : records)
        append(record.ip(), record.ttl());
}

void IpAddresses::append(const AaaaRecords &records)
{
    for (const AaaaRecord &record : records)
        append(record.ip(), record.ttl());
}

void IpAddresses::append(const DNS::Response &response)
{
    try
    {
        for (size_t index = 0; index < response.records(ns_s_an); ++index)
        {
            DNS::Answer answer(response, index);
            if (answer.type() == ns_t_a)
            {
                // The length is checked before the copy, which reads a fixed 4 bytes. A short
                // record ends the whole list, not just this entry.
                if (answer.size() < 4) return;
                append(ipv4(answer.data()), answer.ttl());
            }
            else if (answer.type() == ns_t_aaaa)
            {
                if (answer.size() < 16) return;
                append(ipv6(answer.data()), answer.ttl());
            }
        }
    }
    catch (const std::runtime_error &)
    {
        // an answer that cannot be parsed ends the list; what came before stays
    }
}

} // namespace Norvander::Dns
