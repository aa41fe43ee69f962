#pragma once
#include "local/textgroup.h"

namespace Local
{

/**
 * One IP range group: address ranges kept as canonical texts, the address as
 * inet_ntop prints it (host bits kept as written), then "/" and the prefix when it
 * is shorter than the address. The delivery state parses and matches them.
 */
class IpRangeGroup : public TextGroup
{
public:
    /// From an `ip_range_groups` row; throws when the range query fails. A range that is no
    /// address is logged as a warning and left out.
    IpRangeGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row);
    ~IpRangeGroup() override = default;

    /// Canonical texts, byte-wise ordered, each once.
    const std::set<std::string> &ranges() const { return texts(); }
};

} // namespace Local
