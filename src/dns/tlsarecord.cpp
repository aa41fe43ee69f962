/*
 * Turns the answer section of a DNS message into TlsaRecord values. answer() checks type and
 * length before the private constructor splits the data, which therefore can count on three
 * leading bytes.
 */
#include "dns/tlsarecord.h"

#include "dns/resolver/record.h"

#include <stdexcept>

namespace Norvander::Dns
{

namespace
{

DNS::Record answer(const ns_msg *message, int index)
{
    DNS::Record record(message, ns_s_an, index);
    if (record.type() != TlsaRecord::type) throw std::runtime_error("not a TLSA record");
    // Usage, selector and matching type come first; the association data may be empty.
    if (record.size() < 3) throw std::runtime_error("malformed TLSA record");
    return record;
}

} // namespace

TlsaRecord::TlsaRecord(const ns_msg *message, int index) : TlsaRecord(answer(message, index)) {}

// 35 bytes of data give three one-byte fields and 32 bytes of association data; 3 bytes leave it
// empty.
TlsaRecord::TlsaRecord(const DNS::Record &record)
    : TlsaRecord(record.data()[0], record.data()[1], record.data()[2],
                 std::string(reinterpret_cast<const char *>(record.data()) + 3, record.size() - 3))
{
}

TlsaRecords::TlsaRecords(const ns_msg *message)
{
    const int count = ns_msg_count(*message, ns_s_an);
    for (int index = 0; index < count; ++index)
    {
        try
        {
            // A CNAME among the answers, for example, throws here and adds nothing.
            _records.emplace_back(message, index);
        }
        catch (const std::runtime_error &)
        {
        }
    }
}

} // namespace Norvander::Dns
