#include "local/target.h"

#include "dns/gaiexception.h"
#include "local/source.h"

namespace Local
{

Target::Target(const std::string &text)
{
    if (text.empty()) return;
    try
    {
        ip = Norvander::Dns::IpAddress(text.c_str(), false);
    }
    catch (const Norvander::Dns::GaiException &)
    {
        hostname = Norvander::Dns::Hostname(text.c_str(), false);
    }
}

bool Target::hasDomain() const
{
    return hostname.utf8() != nullptr && hostname.utf8()[0] != '\0';
}

bool Target::hasAddress() const
{
    return !any(ip);
}

} // namespace Local
