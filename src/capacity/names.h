#pragma once
// Host names and addresses of settings rows, for the groups of this component only.
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "sql/cell.h"

#include <optional>
#include <stdexcept>

namespace Capacity
{

/// The text in the lenient form; none when it cannot be converted.
inline std::optional<Norvander::Dns::Hostname> hostname(const Norvander::Sql::Cell &cell)
{
    try
    {
        return Norvander::Dns::Hostname(cell.str().c_str());
    }
    catch (const std::runtime_error &)
    {
        return std::nullopt;
    }
}

/// A numeric IPv4 or IPv6 address; none for any other text.
inline std::optional<Norvander::Dns::IpAddress> address(const Norvander::Sql::Cell &cell)
{
    try
    {
        return Norvander::Dns::IpAddress(cell.str().c_str());
    }
    catch (const std::runtime_error &)
    {
        return std::nullopt;
    }
}

} // namespace Capacity
