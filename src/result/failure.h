#pragma once
#include "capacity/flags.h"
#include "dns/ipaddress.h"
#include "result/error.h"

#include <string>

namespace Result
{

/**
 * A failed attempt over a connection. It keeps its own copies of the two
 * addresses and of the connection's capacity flags: a failure is shared with
 * the main loop and may outlive the connection and its address objects.
 */
class Failure : public Error
{
public:
    Failure(State state, Internal code, const Connection &connection);
    Failure(State state, Type type, const Connection &connection, const std::string &mta, const char *reply,
            size_t length);
    Failure(State state, Type type, const Connection &connection, const std::string &mta, unsigned code,
            const char *reply, size_t length);
    ~Failure() override = default;

    const Norvander::Dns::IpAddress &from() const { return _from; }
    const Norvander::Dns::IpAddress &to() const { return _to; }
    const Capacity::Flags &flags() const { return _flags; }

    using Error::fatal;
    /// With the failure's own capacity flags.
    bool fatal() const override { return fatal(_flags); }
    /// Whether the message must go to another route at once instead of being retried later.
    bool fallback() const;

private:
    Norvander::Dns::IpAddress _from;
    Norvander::Dns::IpAddress _to;
    Capacity::Flags _flags;
};

} // namespace Result
