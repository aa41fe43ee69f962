/*
 * Reads the download options once, with defaults for the lifetime and the User-Agent and with the
 * address lists parsed up front.
 */
#include "config/download.h"

#include "config/proxy.h"
#include "config/version.h"

namespace Config
{

namespace
{

Norvander::Browse::IpAddresses list(const Proxy &proxy, const char *name)
{
    const std::string &text = proxy.get(name);
    return named(name, [&text] { return Norvander::Browse::IpAddresses(text.data(), text.size()); });
}

} // namespace

// Without "download-proxy" the general "proxy-server" applies, so a proxy set for the whole server
// also carries downloads.
Download::Download(const Proxy &proxy)
    : _cache(proxy.get("download-cache")), _ttl(proxy.integer("download-ttl", "3600")),
      _userAgent(proxy.get("download-user-agent", std::string("Kestrom ") + external_version())),
      _blacklist(list(proxy, "download-blacklist")), _whitelist(list(proxy, "download-whitelist")),
      _proxy(proxy.get("download-proxy", proxy.get("proxy-server")))
{
}

} // namespace Config
