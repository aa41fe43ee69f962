#pragma once
#include <cstdint>

namespace Capacity
{
class Setting;
}

namespace Status
{

/**
 * How one sending MTA towards one destination domain group looks to its
 * connections' pairs: the limits in force and the timing of the group as a
 * whole. `MtaDomainGroup` implements it; an `MtaIp` reads it to schedule its
 * next connection and attempt. Main loop only. Never deleted through.
 */
class Sender
{
public:
    /// The effective setting of the pair, never null.
    virtual const Capacity::Setting &capacity() const = 0;
    /// The latest connect time over the group's pairs with remote IPs, 0 when none.
    virtual double lastConnect() const = 0;
    /// The latest attempt time over the group's pairs with remote IPs, 0 when none.
    virtual double lastAttempt() const = 0;
    /// Whether the group's own connection limits allow one more connection now.
    virtual bool mayConnect() const = 0;
    /// Bytes sent to the group over the last 60 seconds.
    virtual uint64_t bytes() const = 0;

protected:
    Sender() = default;
    Sender(const Sender &) = default;
    Sender &operator=(const Sender &) = default;
    ~Sender() = default;
};

} // namespace Status
