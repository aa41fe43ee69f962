#pragma once
#include "dns/resolver/decompressed.h"
#include "dns/resolver/ip.h"

#include <arpa/nameser.h>

#include <cstddef>
#include <cstdint>

namespace DNS
{

class Record;

/// Reads the data of one record of a known type; the record must outlive it.
class Extractor
{
public:
    /// Throws "type mismatch / wrong record type" or "record too small".
    Extractor(const Record &record, ns_type type, size_t minimum);
    virtual ~Extractor() = default;

protected:
    const Record &_record;
};

class A : public Extractor
{
public:
    explicit A(const Record &record);
    const Ip &ip() const { return _ip; }

private:
    Ip _ip;
};

class AAAA : public Extractor
{
public:
    explicit AAAA(const Record &record);
    const Ip &ip() const { return _ip; }

private:
    Ip _ip;
};

class MX : public Extractor
{
public:
    explicit MX(const Record &record);
    uint16_t preference() const;
    const char *hostname() const { return _hostname; }

private:
    Decompressed _hostname;
};

class PTR : public Extractor
{
public:
    explicit PTR(const Record &record);
    const char *hostname() const { return _hostname; }

private:
    Decompressed _hostname;
};

class OPT : public Extractor
{
public:
    explicit OPT(const Record &record);
    /// The extended response code of EDNS(0): the upper 8 bits of the TTL field.
    int rcode() const;
};

/// The address of an A or AAAA record; throws "Ips can only be extracted from A and AAAA records".
Ip extract(const Record &record);

} // namespace DNS
