#include "amqp/addressinfo.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <random>

namespace AMQP
{

namespace
{

// IPv4 before IPv6; IPv4 by its four octets read as one little-endian word, IPv6 octet by octet
bool ascending(const struct addrinfo *a, const struct addrinfo *b)
{
    if (a->ai_family != b->ai_family)
    {
        if (a->ai_family == AF_INET && b->ai_family == AF_INET6) return true;
        return false;
    }
    if (a->ai_family == AF_INET)
    {
        auto *x = reinterpret_cast<const uint8_t *>(&reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr);
        auto *y = reinterpret_cast<const uint8_t *>(&reinterpret_cast<const sockaddr_in *>(b->ai_addr)->sin_addr);
        auto word = [](const uint8_t *p)
        { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
        return word(x) < word(y);
    }
    if (a->ai_family == AF_INET6)
    {
        auto &x = reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr;
        auto &y = reinterpret_cast<const sockaddr_in6 *>(b->ai_addr)->sin6_addr;
        return std::memcmp(&x, &y, 16) < 0;
    }
    return false;
}

} // namespace

AddressInfo::~AddressInfo()
{
    if (_info) freeaddrinfo(_info);
}

int AddressInfo::resolve(const char *host, const char *port, const ConnectionOrder &order)
{
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int result = getaddrinfo(host, port, &hints, &_info);
    if (result != 0)
    {
        _info = nullptr;
        return result;
    }
    for (auto *info = _info; info; info = info->ai_next)
        _candidates.push_back(info);
    arrange(order);
    return 0;
}

void AddressInfo::arrange(const ConnectionOrder &order)
{
    switch (order.order())
    {
    case ConnectionOrder::standard:
        break;
    case ConnectionOrder::random:
    {
        std::random_device device;
        std::mt19937 engine(device());
        std::shuffle(_candidates.begin(), _candidates.end(), engine);
        break;
    }
    case ConnectionOrder::ascending:
        std::stable_sort(_candidates.begin(), _candidates.end(), ascending);
        break;
    case ConnectionOrder::descending:
        std::stable_sort(_candidates.begin(), _candidates.end(), ascending);
        std::reverse(_candidates.begin(), _candidates.end());
        break;
    }
}

} // namespace AMQP
