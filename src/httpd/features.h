/*
 * Carries request facts by value, so a worker's job can hold its own copy independent of the
 * Header.
 */
#pragma once
#include "httpd/etags.h"

#include <cstdint>

namespace Norvander::Httpd
{

class Header;

/// What a response needs to know about its request; a plain copyable value.
class Features
{
public:
    // Bits combined in _flags, so each value must be a distinct power of two.
    enum : uint64_t
    {
        http11 = 1,
        keepalive = 2
    };
    explicit Features(const Header &header);
    Features(const Features &) = default;
    Features &operator=(const Features &) = default;
    virtual ~Features() = default;

    int method() const { return _method; }
    uint8_t major() const { return _major; }
    uint8_t minor() const { return _minor; }
    int64_t ifModifiedSince() const { return _ifModifiedSince; }
    uint64_t flags() const { return _flags; }
    bool keepAlive() const { return (_flags & keepalive) != 0; }
    const ETags &etags() const { return _etags; }

private:
    int _method;
    uint8_t _major;
    uint8_t _minor;
    int64_t _ifModifiedSince;
    // Must start at 0, as the constructor only ORs bits in.
    uint64_t _flags = 0;
    ETags _etags;
};

} // namespace Norvander::Httpd
