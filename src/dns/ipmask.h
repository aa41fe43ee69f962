#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Dns
{

/// The prefix length of a network of one version.
class IpMask
{
public:
    /// Empty text: the full length; "-...": 0; else the decimal number, 0 when unreadable, at most the full length.
    IpMask(unsigned char version, const char *text, size_t length);
    IpMask(unsigned char version, uint8_t prefix);
    virtual ~IpMask() = default;

    unsigned version() const { return _version; }
    unsigned prefix() const { return _prefix; }

private:
    uint8_t _version;
    uint8_t _prefix;
};

} // namespace Norvander::Dns
