/*
 * Turns prefix text or a number into a length that fits the version, where any version but 4
 * counts as 128 bits wide.
 */
#include "dns/ipmask.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Norvander::Dns
{

IpMask::IpMask(unsigned char version, const char *text, size_t length) : _version(version)
{
    unsigned long full = version == 4 ? 32 : 128;
    if (length == 0)
    {
        _prefix = static_cast<uint8_t>(full);
        return;
    }
    if (text[0] == '-')
    {
        _prefix = 0;
        return;
    }
    std::string copy(text, length);
    // strtoul leaves errno alone on success, so an older error would otherwise turn a good number
    // into 0.
    errno = 0;
    unsigned long value = strtoul(copy.c_str(), nullptr, 10);
    if (errno != 0) value = 0;
    // Clamped before narrowing: 300 would otherwise become 44 in eight bits.
    _prefix = static_cast<uint8_t>(value > full ? full : value);
}

IpMask::IpMask(unsigned char version, uint8_t prefix) : _version(version), _prefix(prefix)
{
    uint8_t full = version == 4 ? 32 : 128;
    if (_prefix > full) _prefix = full;
}

} // namespace Norvander::Dns
