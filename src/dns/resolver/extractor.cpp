/*
 * Checks a record's type and smallest data length, then reads its data as an address, a name or a
 * number. The base constructor makes the check and runs before the derived members are built, so a
 * wrong or short record throws before its bytes are read. MX::preference and OPT::rcode read the
 * record later, on each call.
 */
#include "dns/resolver/extractor.h"

#include "dns/resolver/record.h"

#include <stdexcept>

namespace DNS
{

Extractor::Extractor(const Record &record, ns_type type, size_t minimum) : _record(record)
{
    if (record.type() != type) throw std::runtime_error("type mismatch / wrong record type");
    if (record.size() < minimum) throw std::runtime_error("record too small");
}

A::A(const Record &record) : Extractor(record, ns_t_a, 4), _ip(reinterpret_cast<const in_addr *>(record.data())) {}

AAAA::AAAA(const Record &record)
    : Extractor(record, ns_t_aaaa, 16), _ip(reinterpret_cast<const in6_addr *>(record.data()))
{
}

MX::MX(const Record &record)
    : Extractor(record, ns_t_mx, 2), _hostname(record.messageStart(), record.messageEnd(), record.data() + 2)
{
}

uint16_t MX::preference() const
{
    // Network byte order: bytes 01 2c give 256 + 44 = 300.
    return static_cast<uint16_t>(_record.data()[0] << 8 | _record.data()[1]);
}

PTR::PTR(const Record &record)
    : Extractor(record, ns_t_ptr, 0), _hostname(record.messageStart(), record.messageEnd(), record.data())
{
}

OPT::OPT(const Record &record) : Extractor(record, ns_t_opt, 0) {}

int OPT::rcode() const
{
    return static_cast<int>(_record.ttl() >> 24);
}

Ip extract(const Record &record)
{
    if (record.type() == ns_t_a) return A(record).ip();
    if (record.type() == ns_t_aaaa) return AAAA(record).ip();
    throw std::runtime_error("Ips can only be extracted from A and AAAA records");
}

} // namespace DNS
