#pragma once
#include "foundation/json/value.h"

#include <cstddef>
#include <cstdint>

namespace Capacity
{
class Flags;
}

namespace Norvander::Dns
{
class IpAddress;
}

namespace Result
{

/**
 * What a result reads of the SMTP connection it comes from, on the worker
 * thread that runs the connection. The cipher and certificate are their JSON
 * forms, shared with the connection's own records (null while there is none):
 * the view loads each once per call, so a result never sees a torn pair.
 */
class Connection
{
public:
    virtual ~Connection() = default;

    /// The worker loop's current time.
    virtual double now() const = 0;
    /// The local (sending) and remote (receiving) address.
    virtual const Norvander::Dns::IpAddress &from() const = 0;
    virtual const Norvander::Dns::IpAddress &to() const = 0;
    /// Null while there is no SMTP client.
    virtual Norvander::JSON::Value authentication() const = 0;
    virtual Norvander::JSON::Value cipher() const = 0;
    virtual Norvander::JSON::Value certificate() const = 0;
    /// Messages, all bytes and message-data bytes sent so far.
    virtual uint64_t messages() const = 0;
    virtual uint64_t bytes() const = 0;
    virtual uint64_t dataBytes() const = 0;
    /// Of the connection's capacity setting.
    virtual const Capacity::Flags &flags() const = 0;
};

} // namespace Result
