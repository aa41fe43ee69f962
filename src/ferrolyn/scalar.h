#pragma once
/*
 * Scalar: one typed value of a record (32- or 64-bit integer, byte string, null
 * or double) and its encoding, the type byte followed by a big-endian payload:
 *
 *     0 int32   4 bytes             5 bytes in all
 *     1 int64   8 bytes             9
 *     2 string  8-byte length n, n bytes   9 + n
 *     3 null    nothing             1
 *     4 double  8 bytes of the bit pattern 9
 *
 * A byte string is owned, with a zero byte after its n bytes so that it also
 * reads as a C string (it may hold zero bytes itself). A scalar belongs to one
 * thread at a time.
 */
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ferrolyn
{

class Reader;
class FastScalar;

class Scalar
{
public:
    enum Type : signed char
    {
        Int32 = 0,
        Int64 = 1,
        String = 2,
        Null = 3,
        Double = 4,
    };

    /// Every integer is kept as a 64-bit one.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Scalar(T value) // NOLINT(google-explicit-constructor)
        : Scalar(static_cast<int64_t>(value))
    {
    }
    Scalar(int64_t value) : _type(Int64) { _value.int64 = value; } // NOLINT(google-explicit-constructor)
    Scalar(double value) : _type(Double) { _value.real = value; }  // NOLINT(google-explicit-constructor)
    /// A copy of size bytes; a null data pointer gives a null scalar whatever the size.
    Scalar(const char *data, size_t size);
    /// A C string; a null pointer gives a null scalar.
    Scalar(const char *text);                                             // NOLINT(google-explicit-constructor)
    Scalar(const std::string &text) : Scalar(text.data(), text.size()) {} // NOLINT(google-explicit-constructor)
    Scalar() : _type(Null) { _value.int64 = 0; }
    /**
     * Reads one encoded scalar: EofError when the data ends inside it, SystemError after a failed read,
     * InvalidError for a byte string longer than 100 MiB. An unknown type byte gives a null scalar.
     */
    explicit Scalar(Reader &reader);
    /// Same type and value; a byte string is copied.
    explicit Scalar(const FastScalar &scalar);

    Scalar(const Scalar &other);
    Scalar(Scalar &&other) noexcept;
    Scalar &operator=(const Scalar &other);
    Scalar &operator=(Scalar &&other) noexcept;
    virtual ~Scalar();

    /// The type of a type byte: 0 to 4 as they are, anything else null.
    static Type findtype(unsigned char byte) { return byte <= Double ? Type(byte) : Null; }

    Type type() const { return _type; }
    int32_t int32() const { return _value.int32; }
    int64_t int64() const { return _value.int64; }
    double real() const { return _value.real; }
    /// The byte string with its trailing zero byte, or null for every other type.
    const char *data() const { return _type == String ? _value.string : nullptr; }
    /// The byte string's length; 0 for other types.
    size_t length() const { return _length; }
    /// The encoded size.
    size_t size() const { return size(_type, _length); }

    /// Writes the encoding at out (room for size() bytes); returns size().
    size_t dump(char *out) const;
    /// The CRC-32 continued from crc over the encoding, as dump writes it.
    uint32_t crc(uint32_t crc) const;

    /// Same type and value; doubles closer than 1e-9 count as equal.
    bool operator==(const Scalar &other) const;

    /// The type byte and the fixed part of the payload (value bits, or a byte string's length); their size.
    static size_t head(Type type, uint64_t bits, size_t length, char *out);

    /// The encoded size of a scalar of that type (and byte-string length).
    static size_t size(Type type, size_t length)
    {
        return type == Int32 ? 5 : type == Int64 || type == Double ? 9 : type == String ? 9 + length : 1;
    }

    /// The longest byte string a reader accepts.
    static constexpr uint64_t longest = 104857600;

private:
    size_t head(char *out) const;
    void release();

    Type _type;
    union
    {
        int32_t int32;
        int64_t int64;
        double real;
        char *string;
    } _value;
    size_t _length = 0;
};

} // namespace Ferrolyn
