#pragma once
/*
 * One fixed-width integer field as it stands in a file, in a given byte order,
 * whatever the host's. Records, identifiers and the removal trailer are
 * big-endian; the split and block framing is little-endian.
 */
#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Ferrolyn
{

struct BigEndian
{
};
struct LittleEndian
{
};

template <typename T, typename Order> class Number
{
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;

public:
    static constexpr size_t width = sizeof(T);

    explicit Number(T value = 0) { store(value, _bytes); }
    /// Takes the field from `width` bytes at data.
    static Number from(const void *data)
    {
        Number number;
        std::memcpy(number._bytes, data, width);
        return number;
    }
    virtual ~Number() = default;

    T value() const { return load(_bytes); }
    const unsigned char *data() const { return _bytes; }

    /// The field's bytes written at out; returns width.
    static size_t store(T value, void *out)
    {
        auto bytes = static_cast<unsigned char *>(out);
        auto bits = static_cast<Unsigned>(value);
        for (size_t i = 0; i < width; ++i)
            bytes[position(i)] = static_cast<unsigned char>(bits >> (CHAR_BIT * i));
        return width;
    }
    static T load(const void *data)
    {
        auto bytes = static_cast<const unsigned char *>(data);
        Unsigned bits = 0;
        for (size_t i = 0; i < width; ++i)
            bits |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[position(i)]) << (CHAR_BIT * i));
        return static_cast<T>(bits);
    }

private:
    // Where the byte of weight 256^i sits.
    static constexpr size_t position(size_t i)
    {
        if constexpr (std::is_same_v<Order, BigEndian>)
            return width - 1 - i;
        else
            return i;
    }

    unsigned char _bytes[width];
};

} // namespace Ferrolyn
