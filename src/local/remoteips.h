#pragma once
#include "dns/ipaddress.h"

#include <vector>

namespace Local
{

/// The addresses that the DNS override table gives one name, in table order.
class RemoteIps : public std::vector<Norvander::Dns::IpAddress>
{
public:
    using std::vector<Norvander::Dns::IpAddress>::vector;
    virtual ~RemoteIps() = default;
};

} // namespace Local
