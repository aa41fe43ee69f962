#include "local/iprangegroup.h"

#include "dns/iprange.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/deliveryqueries.h"
#include "local/textgroup.h"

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
    if (range.mask().prefix() < full) result += "/" + std::to_string(range.mask().prefix());
    return result;
}

} // namespace

IpRangeGroup::IpRangeGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row)
    : _id(static_cast<unsigned long>(row["id"])), _name(row["name"].str())
{
    TextGroup::load(connection, Database::q_select_ip_group_ranges, _id, "iprange", _hash, _ranges,
                    [this](const std::string &text) {
                        try
                        {
                            return canonical(text);
                        }
                        catch (const std::runtime_error &error)
                        {
                            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                                << "Failed to load IP range in IP range group " << _name << ": " << error.what();
                            return std::string();
                        }
                    });
}

} // namespace Local
