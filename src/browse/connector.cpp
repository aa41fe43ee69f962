#include "browse/connector.h"

#include "browse/failure.h"
#include "browse/httpconnection.h"
#include "browse/proxy.h"
#include "browse/url.h"

#include <strings.h>

#include <stdexcept>

namespace Norvander::Browse
{

Operation *Connector::connect(const Dns::Hostname *host, const DNS::Ip &address, uint16_t port, bool secure,
                              Handler *handler)
{
    try
    {
        if (blacklist.contains(address, port) && !whitelist.contains(address, port))
            throw std::runtime_error("IP blacklisted");
        // behind requests that already wait, in their order
        if (_waiting.empty() && _connections.size() < limit)
        {
            HttpConnection *connection = make(host, address, port, secure, handler);
            _connections.push_back(connection);
            return connection;
        }
        _waiting.push_back(std::make_unique<Delayed>(host, address, port, secure, handler, this));
        if (_connections.size() < limit) schedule();
        return _waiting.back().get();
    }
    catch (const std::exception &error)
    {
        return new Failure(_loop, error.what(), handler);
    }
}

Operation *Connector::connect(const Url &url, const DNS::Ip &address, Handler *handler)
{
    const std::string &text = url.text();
    if (text.size() > 6 && strncasecmp(text.c_str(), "http://", 7) == 0)
        return connect(&url.hostname(), address, url.effectiveport(), false, handler);
    if (text.size() > 7 && strncasecmp(text.c_str(), "https://", 8) == 0)
        return connect(&url.hostname(), address, url.effectiveport(), true, handler);
    return new Failure(_loop, "protocol not supported", handler);
}

bool Connector::proxy(const Proxy *proxy)
{
    try
    {
        _via = std::make_shared<Via>(*proxy);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

} // namespace Norvander::Browse
