/*
 * Parses DNS messages with the system's ns_ routines, whose parse state points into the bytes
 * instead of copying them. A copied message therefore duplicates the bytes and parses the
 * duplicate. A Request views the buffer inside a Query and must not outlive it.
 */
#include "dns/resolver/message.h"

#include "dns/resolver/extractor.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/query.h"
#include "dns/resolver/record.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace DNS
{

Message::Message(const unsigned char *data, size_t size)
{
    if (ns_initparse(data, static_cast<int>(size), &_handle) < 0)
        throw std::runtime_error("failed to parse dns message");
}

Message::Message(const Message &other)
{
    size_t size = other.size();
    // malloc(0) may return null, which would look like a failed allocation.
    _owned = static_cast<unsigned char *>(malloc(size == 0 ? 1 : size));
    if (_owned == nullptr) throw std::runtime_error("failed memory allocation");
    memcpy(_owned, other.data(), size);
    if (ns_initparse(_owned, static_cast<int>(size), &_handle) < 0)
    {
        // No destructor runs for an object whose constructor throws, so the bytes are freed here.
        free(_owned);
        throw std::runtime_error("failed to parse dns message");
    }
}

Message::Message(Message &&other) noexcept : _owned(other._owned), _handle(other._handle)
{
    // The parse state points into the owned bytes, which move along unchanged.
    other._owned = nullptr;
}

Message::~Message()
{
    free(_owned);
}

int Message::rcode() const
{
    int code = ns_msg_getflag(_handle, ns_f_rcode);
    for (size_t i = 0, count = additional(); i < count; ++i)
    {
        try
        {
            Additional record(*this, i);
            if (record.type() != TYPE_OPT) continue;
            // An OPT code of 1 with a header code of 0 gives 1 * 16 + 0 = 16. Records that fail to
            // parse are passed over, and without an OPT record the header code stands alone.
            return OPT(record).rcode() * 16 + code;
        }
        catch (const std::runtime_error &)
        {
        }
    }
    return code;
}

size_t Message::records(ns_sect section, int type, int dnsclass) const
{
    size_t result = 0;
    for (size_t i = 0, count = records(section); i < count; ++i)
    {
        ns_rr rr;
        if (ns_parserr(&_handle, section, static_cast<int>(i), &rr) < 0) continue;
        if (ns_rr_type(rr) == type && ns_rr_class(rr) == dnsclass) ++result;
    }
    return result;
}

Request::Request(const Query &query) : Message(query.data(), query.size()) {}

Request::Request(const Operation *operation) : Request(operation->query()) {}

} // namespace DNS
