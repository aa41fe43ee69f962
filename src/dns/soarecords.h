/*
 * Gives SOA answers as typed objects: the constructor reads the record's data once, the accessors
 * return what it stored, and a list built from a response or a query throws when it ends up empty.
 */
#pragma once
#include "dns/record.h"
#include "dns/resources.h"

#include <string>

namespace Norvander::Dns
{

/// Never malformed: what cannot be read stays empty or zero.
class SoaRecord : public Record
{
public:
    SoaRecord(ns_msg *message, int index);

    const std::string &nameserver() const { return _nameserver; }
    const std::string &mailbox() const { return _mailbox; }
    uint32_t serial() const { return _serial; }
    uint32_t refresh() const { return _refresh; }
    uint32_t retry() const { return _retry; }
    uint32_t expire() const { return _expire; }
    uint32_t minimum() const { return _minimum; }

private:
    std::string _nameserver;
    std::string _mailbox;
    // The five numbers are read together or stay zero together.
    uint32_t _serial = 0;
    uint32_t _refresh = 0;
    uint32_t _retry = 0;
    uint32_t _expire = 0;
    uint32_t _minimum = 0;
};

class SoaRecords : public Resources<SoaRecord, ns_t_soa>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns
