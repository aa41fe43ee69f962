#pragma once
#include "dns/record.h"

namespace Norvander::Dns
{

/// A record whose data is one host name (NS, CNAME, PTR).
class NameRecord : public Record
{
public:
    NameRecord(ns_msg *message, int index, uint16_t type) : Record(message, index, type) { uncompress(0, _hostname); }

    /// Labels joined by dots, special characters escaped, no trailing dot.
    const char *hostname() const { return _hostname; }

private:
    char _hostname[1025];
};

} // namespace Norvander::Dns
