#include "browse/ipaddresses.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::Browse
{

uint16_t parse_port(const char *text, size_t length)
{
    if (length == 0 || length > 5) throw std::runtime_error("invalid port number");
    unsigned value = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9') throw std::runtime_error("invalid port number");
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (value < 1 || value > 65535) throw std::runtime_error("invalid port number");
    return static_cast<uint16_t>(value);
}

static std::pair<Dns::IpRange, uint16_t> entry(const char *text, size_t length)
{
    const char *last = nullptr;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == ':') last = text + i;
    if (length > 0 && text[0] == '[' && last != nullptr && last > text && last[-1] == ']')
    {
        uint16_t port = parse_port(last + 1, static_cast<size_t>(text + length - last - 1));
        return {Dns::IpRange(text + 1, static_cast<size_t>(last - 1 - text - 1)), port};
    }
    if (last != nullptr)
    {
        try
        {
            return {Dns::IpRange(text, length), 0};
        }
        catch (const std::exception &)
        {
            // not a whole IPv6 range: the text after the last colon is a port
        }
        uint16_t port = parse_port(last + 1, static_cast<size_t>(text + length - last - 1));
        return {Dns::IpRange(text, static_cast<size_t>(last - text)), port};
    }
    return {Dns::IpRange(text, length), 0};
}

IpAddresses::IpAddresses(const char *text, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        bool end = i == length || text[i] == '\0';
        if (!end && text[i] != ';' && text[i] != ',') continue;
        if (i == start)
        {
            // a separator may end the list, nothing else may be empty
            if (end && (start > 0 || length == 0)) break;
            throw std::runtime_error("empty entry in address list");
        }
        _entries.push_back(entry(text + start, i - start));
        if (end) break;
        start = i + 1;
    }
}

bool IpAddresses::contains(const DNS::Ip &address, uint16_t port) const
{
    for (const auto &[range, entryPort] : _entries)
        if ((entryPort == 0 || entryPort == port) && range.contains(address)) return true;
    return false;
}

} // namespace Norvander::Browse
