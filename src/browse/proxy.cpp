#include "browse/proxy.h"

#include "dns/hostname.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Browse
{

Proxy::Proxy(const char *address)
{
    if (address == nullptr || *address == '\0') throw std::runtime_error("empty proxy url");
    const char *rest = nullptr;
    if (strncasecmp(address, "http://", 7) == 0)
        _type = 0, rest = address + 7;
    else if (strncasecmp(address, "socks://", 8) == 0)
        _type = 1, rest = address + 8;
    else if (strncasecmp(address, "haproxy://", 10) == 0)
        _type = 2, rest = address + 10;
    else
        throw std::runtime_error("unknown proxy type");
    size_t hostLength = strcspn(rest, ":/");
    _host.assign(rest, hostLength);
    const char *after = rest + hostLength;
    if (*after == ':')
    {
        const char *port = after + 1;
        size_t length = strcspn(port, "/");
        unsigned long value = 0;
        for (size_t i = 0; i < length && i < 6; ++i)
            value = value * 10 + static_cast<unsigned long>(port[i] - '0');
        _port = static_cast<uint16_t>(value);
        if (std::to_string(_port) != std::string(port, length)) throw std::runtime_error("invalid port");
    }
    else
        _port = _type == 1 ? 1080 : 80;
    Dns::Hostname check(_host.c_str(), true);
}

} // namespace Norvander::Browse
