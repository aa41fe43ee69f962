#include "config/server.h"

#include "config/proxy.h"

namespace Config
{

Server::Server(const Proxy &proxy)
    : _user(proxy.get("user")), _lock(proxy.get("lock", "/tmp/kestrom.pid")), _daemon(proxy.contains("daemon")),
      _loopback(proxy.contains("loopback")), _ips(_loopback), _crashReport(!proxy.contains("disable-crash-report")),
      _crashPost(!proxy.contains("disable-crash-post"))
{
}

} // namespace Config
