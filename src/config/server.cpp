#include "config/server.h"

#include "config/proxy.h"

#include "browse/url.h"

#include <strings.h>

#include <stdexcept>

namespace Config
{

Server::Server(const Proxy &proxy)
    : _user(proxy.get("user")), _lock(proxy.get("lock", "/tmp/kestrom.pid")), _daemon(proxy.contains("daemon")),
      _loopback(proxy.contains("loopback")), _ips(_loopback), _crashReport(!proxy.contains("disable-crash-report")),
      _crashPost(!proxy.contains("disable-crash-post")), _crashReportUrl(proxy.get("crash-report-url"))
{
    if (_crashReportUrl.empty()) return;
    // A crash report holds the host's name, its mappings and stack: it goes only where TLS can verify the peer.
    bool https = strncasecmp(_crashReportUrl.c_str(), "https://", 8) == 0;
    try
    {
        https = https && !Norvander::Browse::Url(_crashReportUrl).host().empty();
    }
    catch (const std::exception &)
    {
        https = false;
    }
    if (!https) throw std::runtime_error("crash-report-url must be an https URL");
}

} // namespace Config
