#pragma once
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <string>

namespace Local
{

/// A destination of a setting: a recipient domain, a remote IP address, or nothing.
class Target
{
public:
    Target() = default;
    /// A numeric address, else a domain (lenient conversion; throws its IdnException); "" is no target.
    explicit Target(const std::string &text);
    virtual ~Target() = default;

    bool hasDomain() const;
    bool hasAddress() const;

    Norvander::Dns::Hostname hostname;
    Norvander::Dns::IpAddress ip;
};

} // namespace Local
