/*
 * Encodes values as octets for a sink that a derived class provides. Each add overload converts
 * its value to big-endian where it is wider than one octet and passes the result to append. The
 * argument's static type picks the overload and so the number of octets written, which makes casts
 * at call sites significant.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <endian.h>
#include <string>

namespace AMQP
{

/// A sink for encoded octets; every writer ends in `append`. Integers and floating values go out big-endian.
class OutBuffer
{
public:
    // The pointer often refers to a local variable of an add overload, so an implementation must
    // use or copy the octets before returning.
    virtual void append(const void *data, size_t size) = 0;
    virtual ~OutBuffer() = default;

    void add(const char *data, size_t size) { append(data, size); }
    // Writes the characters alone, with no length in front.
    void add(const std::string &string) { append(string.data(), string.size()); }
    void add(uint8_t value) { append(&value, 1); }
    void add(int8_t value) { append(&value, 1); }
    void add(uint16_t value)
    {
        // 20 is 0x0014 and goes out as 00 14.
        uint16_t v = htobe16(value);
        append(&v, 2);
    }
    void add(int16_t value) { add(static_cast<uint16_t>(value)); }
    void add(uint32_t value)
    {
        uint32_t v = htobe32(value);
        append(&v, 4);
    }
    void add(int32_t value) { add(static_cast<uint32_t>(value)); }
    void add(uint64_t value)
    {
        uint64_t v = htobe64(value);
        append(&v, 8);
    }
    void add(int64_t value) { add(static_cast<uint64_t>(value)); }
    void add(float value)
    {
        uint32_t bits;
        // Copies the bit pattern so it can be swapped as an integer: 1.0f is 0x3F800000 and goes
        // out as 3F 80 00 00.
        std::memcpy(&bits, &value, 4);
        add(bits);
    }
    void add(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        add(bits);
    }
};

} // namespace AMQP
