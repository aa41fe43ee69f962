/*
 * Turns the outcome of a reverse lookup into one report to the handler. The job does not store the
 * address it was asked about: address() works it out again from the reverse name of the query. The
 * reporting callbacks first take the job into a unique_ptr, so it is deleted when they end, after
 * the report; a cancelled lookup deletes it without one.
 */
#include "dns/ptrjob.h"

#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/hostname.h"
#include "dns/job.h"
#include "dns/ptrrecords.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Dns
{

namespace
{
bool endswith(const char *name, size_t length, const char *suffix)
{
    size_t size = strlen(suffix);
    // Strictly longer, so the bare suffix with nothing in front of it does not count.
    return length > size && strcasecmp(name + length - size, suffix) == 0;
}

int nibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

IpAddress PtrJob::address(const char *name)
{
    size_t length = strlen(name);
    if (length >= 128) throw std::runtime_error("address is too long to contain an IPv4 address");
    if (endswith(name, length, ".in-addr.arpa"))
    {
        // The last octet comes first in the name: "4.3.2.1.in-addr.arpa" gives d=4, c=3, b=2, a=1,
        // hence 1.2.3.4. The fifth field must be read too, so fewer than four numbers are refused.
        unsigned d, c, b, a;
        char rest[16];
        if (sscanf(name, "%u.%u.%u.%u.%15s", &d, &c, &b, &a, rest) != 5 || a > 255 || b > 255 || c > 255 || d > 255)
            throw std::runtime_error("address is not in reverse notation");
        unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                  static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
        // The bytes already stand in network order, as in_addr wants them, so they are copied
        // without a swap.
        in_addr result;
        memcpy(&result, bytes, 4);
        return IpAddress(result);
    }
    if (endswith(name, length, ".ip6.arpa"))
    {
        // 32 nibbles, lowest first, each followed by a dot, then "ip6.arpa"
        if (length != size_t(32) * 2 + strlen("ip6.arpa"))
            throw std::runtime_error("address is not in reverse notation");
        // Must start at zero, because each byte is put together from two nibbles with |=.
        unsigned char bytes[16] = {};
        for (size_t i = 0; i < 32; ++i)
        {
            int value = nibble(name[2 * i]);
            if (value < 0 || name[2 * i + 1] != '.') throw std::runtime_error("address is not in reverse notation");
            size_t position = 31 - i; // nibble index from the high end of the address
            // An even position is the high half of its byte. For i = 0 the position is 31, the low
            // half of byte 15; for i = 1 it is 30, the high half of the same byte; i = 31 ends at
            // the high half of byte 0.
            bytes[position / 2] |= static_cast<unsigned char>(position % 2 == 0 ? value << 4 : value);
        }
        in6_addr result;
        memcpy(&result, bytes, 16);
        return IpAddress(result);
    }
    throw std::runtime_error("address is not in reverse notation");
}

void PtrJob::onCancelled(const DNS::Operation *operation)
{
    (void)operation;
    // No member may be touched after this.
    delete this;
}

void PtrJob::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    // Taken before the address is parsed, so the job is freed even if that throws.
    std::unique_ptr<PtrJob> self(this);
    IpAddress address = PtrJob::address(QueryName(operation));
    try
    {
        PtrRecords records;
        records.fill(response);
        // Caught just below, so an empty list takes the same way to the handler as the other
        // lookup errors.
        if (records.empty()) throw Exception(Error::NoData);
        _handler->onResolved(address, Hostname(records[0].hostname()));
    }
    catch (const Exception &error)
    {
        _handler->onError(address, Exception(error.type()));
    }
    catch (...)
    {
        // Anything thrown that is not an Exception is reported as Unknown instead of leaving the
        // callback.
        _handler->onError(address, Exception(Error::Unknown));
    }
}

void PtrJob::onFailure(const DNS::Operation *operation, int rcode)
{
    std::unique_ptr<PtrJob> self(this);
    _handler->onError(address(QueryName(operation)), RcodeException(rcode));
}

void PtrJob::onTimeout(const DNS::Operation *operation)
{
    std::unique_ptr<PtrJob> self(this);
    _handler->onError(address(QueryName(operation)), TimeoutException());
}

} // namespace Norvander::Dns
