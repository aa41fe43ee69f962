#include "config/identifier.h"

#include "config/localips.h"
#include "config/portrange.h"
#include "config/proxy.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Config
{

namespace
{

class Fnv
{
public:
    void add(uint8_t byte)
    {
        _hash ^= byte;
        _hash *= 16777619u;
    }
    uint32_t value() const { return _hash; }

private:
    uint32_t _hash = 2166136261u;
};

int32_t derive(const Proxy &proxy, const LocalIps &ips)
{
    Fnv hash;
    const Norvander::Dns::IpAddress loopback6("::1");
    for (const auto &ip : ips)
    {
        if (ip == loopback6 || (ip.version() == 4 && ip.data()[0] == 127)) continue;
        hash.add(static_cast<uint8_t>(ip.version()));
        for (size_t i = 0; i < ip.size(); ++i)
            hash.add(ip.data()[i]);
        break;
    }
    for (const auto &list : {ports(proxy, "www-port", "8485"), ports(proxy, "www-secure-port", "")})
        for (uint16_t port : list)
        {
            hash.add(static_cast<uint8_t>(port >> 8));
            hash.add(static_cast<uint8_t>(port & 0xff));
        }
    int32_t value = static_cast<int32_t>(hash.value() & 0x7fffffffu);
    return value == 0 ? 1 : value;
}

} // namespace

Identifier::Identifier(const Proxy &proxy, const LocalIps &ips)
{
    std::string text = proxy.get("server-id", "0");
    errno = 0;
    long long number = strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || number < 0 || number > 2147483647)
        throw std::runtime_error("server-id must be a number from 0 to 2147483647");
    _value = number == 0 ? derive(proxy, ips) : static_cast<int32_t>(number);
}

} // namespace Config
