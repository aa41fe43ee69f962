/*
 * Creates, copies, decodes and encodes single values held in a tagged union. _type decides which
 * union member counts and whether a heap string is owned, so _type, _value and _length must change
 * together. Both dump() and crc() build on head(), which keeps the checksum in line with the
 * written bytes.
 */
#include "ferrolyn/scalar.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/fastscalar.h"
#include "ferrolyn/input.h"
#include "ferrolyn/number.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace Ferrolyn
{

namespace
{

char *copy(const char *data, size_t length)
{
    // The extra byte holds the terminator, so even an empty string gets its own allocation and
    // stays distinct from null.
    auto string = new char[length + 1];
    if (length > 0) std::memcpy(string, data, length);
    string[length] = '\0';
    return string;
}

} // namespace

Scalar::Scalar(const char *data, size_t size) : _type(data ? String : Null)
{
    if (!data)
    {
        _value.int64 = 0;
        return;
    }
    _value.string = copy(data, size);
    _length = size;
}

Scalar::Scalar(Reader &reader) : _type(Null)
{
    _value.int64 = 0;
    unsigned char bytes[8];
    readExactly(reader, bytes, 1);
    Type type = findtype(bytes[0]);
    switch (type)
    {
    case Int32:
        readExactly(reader, bytes, 4);
        _value.int32 = Number<int32_t, BigEndian>::load(bytes);
        break;
    case Int64:
    case Double:
        readExactly(reader, bytes, 8);
        _value.int64 = Number<int64_t, BigEndian>::load(bytes);
        break;
    case String:
    {
        readExactly(reader, bytes, 8);
        uint64_t length = Number<uint64_t, BigEndian>::load(bytes);
        // Tested before the allocation, so a damaged length cannot request a huge buffer.
        if (length > longest) throw InvalidError();
        auto string = new char[length + 1];
        try
        {
            readExactly(reader, string, length);
        }
        catch (...)
        {
            // The destructor does not run for a constructor that throws, so the buffer has to be
            // freed here.
            delete[] string;
            throw;
        }
        string[length] = '\0';
        _value.string = string;
        _length = length;
        break;
    }
    default:
        break;
    }
    _type = type;
}

Scalar::Scalar(const FastScalar &scalar) : _type(scalar.type()), _length(scalar.length())
{
    if (_type == String)
        _value.string = copy(scalar.data(), _length);
    else
        _value.int64 = scalar.int64();
    // The int32 is stored last because it shares its bytes with the int64 written above.
    if (_type == Int32) _value.int32 = scalar.int32();
}

Scalar::Scalar(const char *text) : Scalar(text, text ? strlen(text) : 0) {}

Scalar::Scalar(const Scalar &other) : _type(other._type), _value(other._value), _length(other._length)
{
    // Until this line the copied union still points at the other scalar's string; without a copy
    // of its own both destructors would free the same memory.
    if (_type == String) _value.string = copy(other._value.string, _length);
}

Scalar::Scalar(Scalar &&other) noexcept : _type(other._type), _value(other._value), _length(other._length)
{
    // Turning the source into a null scalar hands over the string, as its destructor then frees
    // nothing.
    other._type = Null;
    other._value.int64 = 0;
    other._length = 0;
}

Scalar &Scalar::operator=(const Scalar &other)
{
    // The copy is completed in a temporary and then moved in, so a failed allocation leaves this
    // scalar unchanged.
    if (this != &other) *this = Scalar(other);
    return *this;
}

Scalar &Scalar::operator=(Scalar &&other) noexcept
{
    // Without this test, release() would free the very string that is about to be taken over.
    if (this == &other) return *this;
    release();
    _type = std::exchange(other._type, Null);
    _value = other._value;
    _length = std::exchange(other._length, 0);
    other._value.int64 = 0;
    return *this;
}

Scalar::~Scalar()
{
    release();
}

void Scalar::release()
{
    if (_type == String) delete[] _value.string;
    _type = Null;
    _length = 0;
}

// Writes 9 bytes at most, which is the buffer size crc() relies on. For a string the payload is
// the length and bits is ignored; the bytes themselves are left to the caller.
size_t Scalar::head(Type type, uint64_t bits, size_t length, char *out)
{
    out[0] = char(type);
    switch (type)
    {
    case Int32:
        return 1 + Number<uint32_t, BigEndian>::store(uint32_t(bits), out + 1);
    case Int64:
    case Double:
        return 1 + Number<uint64_t, BigEndian>::store(bits, out + 1);
    case String:
        return 1 + Number<uint64_t, BigEndian>::store(length, out + 1);
    default:
        return 1;
    }
}

size_t Scalar::head(char *out) const
{
    // An int32 passes through uint32_t so that its sign does not spread into the upper half: -1
    // becomes 0x00000000FFFFFFFF.
    uint64_t bits = _type == Int32    ? uint64_t(uint32_t(_value.int32))
                    : _type == Double ? std::bit_cast<uint64_t>(_value.real)
                                      : uint64_t(_value.int64);
    return head(_type, bits, _length, out);
}

size_t Scalar::dump(char *out) const
{
    size_t written = head(out);
    if (_type != String || _length == 0) return written;
    std::memcpy(out + written, _value.string, _length);
    return written + _length;
}

uint32_t Scalar::crc(uint32_t crc) const
{
    char bytes[9];
    crc = crc32_1byte(bytes, head(bytes), crc);
    return _type == String ? crc32(_value.string, _length, crc) : crc;
}

bool Scalar::operator==(const Scalar &other) const
{
    // The type counts as well as the number, so an int32 5 and an int64 5 are unequal.
    if (_type != other._type) return false;
    switch (_type)
    {
    case Int32:
        return _value.int32 == other._value.int32;
    case Int64:
        return _value.int64 == other._value.int64;
    case Double:
        // The tolerance applies to this comparison only: 0.1 + 0.2 equals 0.3 here, although their
        // bit patterns and thus their encodings differ.
        return std::fabs(_value.real - other._value.real) < 1e-9;
    case String:
        return _length == other._length && std::memcmp(_value.string, other._value.string, _length) == 0;
    default:
        return true;
    }
}

} // namespace Ferrolyn
