#pragma once
#include "local/iprangegroup.h"

namespace Local
{

/// The IP range groups of `ip_range_groups` and `ip_ranges`.
class IpRangeGroups : public TextGroups<IpRangeGroup>
{
public:
    explicit IpRangeGroups(Norvander::Sql::Connection &connection);
    ~IpRangeGroups() override;
};

} // namespace Local
