#include "dns/resolver/config.h"

#include "dns/resolver/resolvconf.h"

#include <stdexcept>

namespace DNS
{

Config::Config(const ResolvConf &conf)
{
    timeout(static_cast<double>(conf.timeout()));
    interval(static_cast<double>(conf.timeout()));
    attempts(conf.attempts());
    _rotate = conf.rotate();
    _ndots = conf.ndots();
    for (size_t i = 0; i < conf.nameservers(); ++i)
        _nameservers.push_back(conf.nameserver(i));
    for (size_t i = 0; i < conf.searchpaths(); ++i)
        _searchpaths.push_back(conf.searchpath(i));
    if (!_hosts.load("/etc/hosts")) throw std::runtime_error("failed to load /etc/hosts");
}

std::shared_ptr<Config> createConfig(bool system)
{
    if (!system) return std::make_shared<Config>();
    return std::make_shared<Config>(ResolvConf("/etc/resolv.conf", false));
}

} // namespace DNS
