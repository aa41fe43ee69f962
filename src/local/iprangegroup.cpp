#include "local/iprangegroup.h"

#include "dns/iprange.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/deliveryqueries.h"

#include <stdexcept>

namespace Local
{

namespace
{

std::string canonical(const std::string &text)
{
    Norvander::Dns::IpRange range(text.data(), text.size());
    std::string result(DNS::Printable(range.address()).data());
    unsigned full = range.address().version() == 4 ? 32 : 128;
    if (range.mask().prefix() < full) result.append("/").append(std::to_string(range.mask().prefix()));
    return result;
}

std::optional<std::string> accept(const TextGroup &group, const std::string &text)
{
    try
    {
        return canonical(text);
    }
    catch (const std::runtime_error &error)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Failed to load IP range in IP range group " << group.name() << ": " << error.what();
        return std::nullopt;
    }
}

} // namespace

IpRangeGroup::IpRangeGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row)
    : TextGroup(connection, row, Database::q_select_ip_group_ranges, "iprange", accept)
{
}

} // namespace Local
