/*
 * Splits "address/prefix" at the first slash and tests whether other addresses share the prefix.
 * Without a slash the mask covers the full length, so the range matches a single address.
 */
#include "dns/iprange.h"

#include "dns/ipaddress.h"

#include <cstring>
#include <string>

namespace Norvander::Dns
{

namespace
{

DNS::Ip parseAddress(const char *text, size_t length)
{
    const char *slash = static_cast<const char *>(memchr(text, '/', length));
    return DNS::Ip(std::string(text, slash == nullptr ? length : size_t(slash - text)).c_str());
}

IpMask parseMask(const DNS::Ip &ip, const char *text, size_t length)
{
    const char *slash = static_cast<const char *>(memchr(text, '/', length));
    auto version = static_cast<unsigned char>(ip.version());
    if (slash == nullptr) return IpMask(version, "", 0);
    return IpMask(version, slash + 1, length - size_t(slash + 1 - text));
}

} // namespace

// The mask needs the version of the parsed address, so _address must stay declared before _mask.
IpRange::IpRange(const char *text, size_t length)
    : _address(parseAddress(text, length)), _mask(parseMask(_address, text, length))
{
}

bool IpRange::contains(const DNS::Ip &ip) const
{
    if (ip.version() != _address.version() || (ip.version() != 4 && ip.version() != 6)) return false;
    // Compared byte by byte under the mask, without building addresses.
    unsigned prefix = _mask.prefix();
    const unsigned char *a = _address.data(), *b = ip.data();
    size_t whole = prefix / 8;
    if (memcmp(a, b, whole) != 0) return false;
    unsigned rest = prefix % 8;
    // Must return before the partial byte is read: a full prefix gives whole = 4 or 16, one past
    // the address.
    if (rest == 0) return true;
    auto bits = static_cast<unsigned char>(0xff00u >> rest);
    return (a[whole] & bits) == (b[whole] & bits);
}

} // namespace Norvander::Dns
