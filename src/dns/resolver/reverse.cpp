/*
 * Converts between an address and its reverse-lookup name, with the text in _buffer as the only
 * state. One constructor formats an Ip into it; the other copies a given name and keeps it only if
 * version() recognises the suffix. ip() then uses version() again to choose how to parse the text
 * back into bytes.
 */
#include "dns/resolver/reverse.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace DNS
{

Reverse::Reverse(const Ip &ip)
{
    const unsigned char *data = ip.data();
    if (ip.version() == 4)
    {
        snprintf(_buffer, sizeof _buffer, "%u.%u.%u.%u.in-addr.arpa", data[3], data[2], data[1], data[0]);
        return;
    }
    static const char digits[] = "0123456789abcdef";
    char *out = _buffer;
    // The low half of each byte comes first, so a last byte of 0x2f starts the name with "f.2.".
    for (int i = 15; i >= 0; --i)
    {
        *out++ = digits[data[i] & 0x0f];
        *out++ = '.';
        *out++ = digits[data[i] >> 4];
        *out++ = '.';
    }
    // Nine bytes include the terminating null.
    memcpy(out, "ip6.arpa", 9);
}

Reverse::Reverse(const char *name)
{
    size_t length = strlen(name);
    if (length >= sizeof _buffer) throw std::runtime_error("address is too long to contain an IPv4 address");
    memcpy(_buffer, name, length + 1);
    if (version() == 0) throw std::runtime_error("address is not in reverse notation");
}

size_t Reverse::size() const
{
    return strlen(_buffer);
}

unsigned Reverse::version() const
{
    size_t length = size();
    // The suffix has 13 characters, so at least one more must precede it.
    if (length > 13 && strcasecmp(_buffer + length - 13, ".in-addr.arpa") == 0) return 4;
    if (length >= 10 && strcasecmp(_buffer + length - 9, ".ip6.arpa") == 0) return 6;
    return 0;
}

Ip Reverse::ip() const
{
    if (version() == 4)
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        sscanf(_buffer, "%u.%u.%u.%u", &a, &b, &c, &d);
        in_addr address;
        unsigned char *bytes = reinterpret_cast<unsigned char *>(&address);
        bytes[0] = static_cast<unsigned char>(d);
        bytes[1] = static_cast<unsigned char>(c);
        bytes[2] = static_cast<unsigned char>(b);
        bytes[3] = static_cast<unsigned char>(a);
        return Ip(address);
    }
    in6_addr address{};
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&address);
    const char *position = _buffer;
    for (int nibble = 0; nibble < 32; ++nibble)
    {
        unsigned value = 0;
        int used = 0;
        // Without a dot after the digit %n is not reached and used stays 0; the "ip6" label is no
        // hex digit and ends the loop too.
        if (sscanf(position, "%x.%n", &value, &used) < 1 || used == 0) break;
        position += used;
        int byte = 15 - nibble / 2;
        if (nibble % 2 == 0)
            bytes[byte] = static_cast<unsigned char>(value & 0x0f);
        else
            bytes[byte] = static_cast<unsigned char>(bytes[byte] | (value & 0x0f) << 4);
    }
    return Ip(address);
}

} // namespace DNS
