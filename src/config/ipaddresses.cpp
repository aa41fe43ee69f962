#include "config/ipaddresses.h"

#include "config/ipranges.h"
#include "config/proxy.h"

IpAddresses &IpAddresses::operator=(const std::string &text)
{
    clear();
    Config::pieces(text, [this](const char *piece, size_t length)
                   { emplace_back(std::string(piece, length).c_str(), false); });
    return *this;
}

IpAddresses Config::addresses(const Proxy &proxy, const char *name, const char *fallback)
{
    return named(name, [&] { return IpAddresses(proxy.get(name, fallback)); });
}
