#pragma once
#include "dns/record.h"
#include "dns/resolver/ip.h"
#include "dns/resources.h"

#include <cstring>

namespace Norvander::Dns
{

class AaaaRecord : public Record
{
public:
    /// Throws Mismatch for data shorter than an address; more than 16 bytes are never read.
    AaaaRecord(ns_msg *message, int index) : Record(message, index, ns_t_aaaa)
    {
        if (size() < 16) malformed();
        memcpy(_address, data(), 16);
    }

    /// Network order.
    const unsigned char *address() const { return _address; }
    DNS::Ip ip() const
    {
        in6_addr address;
        memcpy(&address, _address, sizeof address);
        return DNS::Ip(address);
    }

private:
    unsigned char _address[16];
};

class AaaaRecords : public Resources<AaaaRecord, ns_t_aaaa>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns
