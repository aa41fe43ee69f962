#include "local/source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Local
{

namespace
{

/// Only the exact "%d" spelling of an int is a pool id: "012", "+12" and " 12" are not.
bool poolid(const std::string &text, int &pool)
{
    int number = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    char printed[16];
    std::snprintf(printed, sizeof printed, "%d", number);
    if (text != printed) return false;
    pool = number;
    return true;
}

} // namespace

bool any(const Norvander::Dns::IpAddress &ip)
{
    static const unsigned char zeros[16] = {};
    return std::memcmp(ip.data(), zeros, ip.size()) == 0;
}

Source::Source(const std::string &text)
{
    if (text.empty() || poolid(text, pool)) return;
    ip = Norvander::Dns::IpAddress(text.c_str(), false);
}

Source::Source(const std::string &pool, const std::string &address)
{
    if (!address.empty())
    {
        ip = Norvander::Dns::IpAddress(address.c_str(), false);
        if (hasAddress()) return;
    }
    if (!pool.empty() && !poolid(pool, this->pool))
        throw std::runtime_error("source " + pool + " could not be parsed as pool ID");
}

} // namespace Local
