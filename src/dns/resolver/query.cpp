/*
 * Writes a DNS query in wire form into a fixed buffer and later decides whether a response belongs
 * to it. The constructor appends the question and then the additional records, with _size as the
 * write position, and fills in the header counts as it goes. matches checks the identifier and
 * question count first, then looks up each question of the response through contains.
 */
#include "dns/resolver/query.h"

#include "dns/resolver/compressor.h"
#include "dns/resolver/constants.h"
#include "dns/resolver/decompressed.h"
#include "dns/resolver/idgenerator.h"
#include "dns/resolver/record.h"
#include "dns/resolver/response.h"

#include <resolv.h>

#include <cstring>
#include <stdexcept>

namespace DNS
{

Query::Query(int opcode, const char *name, int type, const Bits &bits, const unsigned char *data)
{
    if (type < 0 || type > 65535) throw std::runtime_error("invalid type passed to dns query");
    // Fields not written below rely on this zeroing: the answer and authority counts, the ttl and
    // the data lengths.
    memset(_buffer, 0, sizeof _buffer);
    put16(_buffer, randomids.generate());
    // The opcode sits above the three lowest bits and RD in the lowest: a notify with RD gives 4
    // << 3 | 1 = 0x21.
    _buffer[2] = static_cast<unsigned char>((opcode & 0x0f) << 3 | (bits.RD() ? 1 : 0));
    _buffer[3] = static_cast<unsigned char>((bits.AD() ? 0x20 : 0) | (bits.CD() ? 0x10 : 0));
    if (opcode != 0 && opcode != 4) throw std::runtime_error("invalid dns operation");

    Compressor compressor(_buffer);
    _size = 12;
    // The type and class must fit behind the name.
    int length = name == nullptr ? -1 : compressor.add(name, _buffer + _size, remaining() - 4);
    if (length < 0) throw std::runtime_error("failed domain name compression");
    _size += size_t(length);
    put16(_buffer + _size, static_cast<unsigned>(type));
    put16(_buffer + _size + 2, 1);
    _size += 4;
    put16(_buffer + 4, 1);

    unsigned additional = 0;
    if (opcode == 4 && data != nullptr)
    {
        length = compressor.add(reinterpret_cast<const char *>(data), _buffer + _size, remaining());
        // The ten bytes behind the name are type (2), class (2), ttl (4) and data length (2).
        if (length < 0 || size_t(length) + 10 > remaining()) throw std::runtime_error("failed data name compression");
        _size += size_t(length);
        put16(_buffer + _size, 10);    // NULL
        put16(_buffer + _size + 2, 1); // IN, ttl and data length stay 0
        _size += 10;
        ++additional;
    }

    // A very long name leaves no room for OPT; such a query still goes out, only
    // without announcing a larger payload.
    if (remaining() > 10)
    {
        // The record takes 11 bytes. OPT reuses the class field for the payload size and the lower
        // half of the ttl for flags, where 0x8000 asks for DNSSEC records.
        unsigned char *opt = _buffer + _size;
        opt[0] = 0;
        put16(opt + 1, 41);
        put16(opt + 3, EDNSPacketSize);
        put16(opt + 7, bits.dnssec() ? 0x8000 : 0);
        _size += 11;
        ++additional;
    }
    put16(_buffer + 10, additional);
}

bool Query::contains(const Question &question) const
{
    const unsigned char *end = _buffer + _size;
    const unsigned char *position = _buffer + 12;
    for (size_t i = 0, count = questions(); i < count; ++i)
    {
        try
        {
            Decompressed name(_buffer, end, position);
            position += name.consumed();
            // Type and class need four bytes; a question cut short ends the search as not found.
            if (end - position < 4) return false;
            int type = position[0] << 8 | position[1];
            int dnsclass = position[2] << 8 | position[3];
            position += 4;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            // ns_samename returns 1 for equal names, 0 for different ones and -1 on error, so only
            // 1 counts as a match.
            if (type == question.type() && dnsclass == question.dnsclass() && ns_samename(name, question.name()) == 1)
                return true;
#pragma GCC diagnostic pop
        }
        catch (const std::runtime_error &)
        {
            return false;
        }
    }
    return false;
}

bool Query::matches(const Response &response) const
{
    if (response.id() != id() || response.questions() != questions()) return false;
    try
    {
        for (size_t i = 0, count = response.questions(); i < count; ++i)
            if (!contains(Question(response, i))) return false;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
    return true;
}

} // namespace DNS
