/*
 * Copies the four address bytes of an A record out of the message when the record is constructed,
 * and offers them raw or as an Ip.
 */
#pragma once
#include "dns/record.h"
#include "dns/resolver/ip.h"
#include "dns/resources.h"

#include <cstring>

namespace Norvander::Dns
{

class ARecord : public Record
{
public:
    /// Throws Mismatch for data shorter than an address.
    ARecord(ns_msg *message, int index) : Record(message, index, ns_t_a)
    {
        if (size() < 4) malformed();
        memcpy(_address, data(), 4);
    }

    /// Network order.
    const unsigned char *address() const { return _address; }
    DNS::Ip ip() const
    {
        in_addr address;
        // Copied instead of cast, since a byte array need not be aligned for in_addr.
        memcpy(&address, _address, sizeof address);
        return DNS::Ip(address);
    }

private:
    unsigned char _address[4];
};

class ARecords : public Resources<ARecord, ns_t_a>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns
