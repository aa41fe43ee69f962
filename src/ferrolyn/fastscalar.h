#pragma once
#include "ferrolyn/scalar.h"

#include <cstddef>
#include <cstdint>

namespace Ferrolyn
{

/// One field of a FastRecord, parsed in place: a byte string points into the record's bytes and is not copied.
class FastScalar
{
public:
    using Type = Scalar::Type;

    /// The zero field: type 0, value 0.
    FastScalar() = default;
    /**
     * The field of the type byte whose payload starts at data, with available bytes from there to the end of its
     * part: EofError when the payload is not all there, InvalidError for a byte string longer than 100 MiB.
     */
    FastScalar(char type, const char *data, size_t available);
    virtual ~FastScalar() = default;

    static Type findtype(unsigned char byte) { return Scalar::findtype(byte); }

    Type type() const { return _type; }
    int32_t int32() const { return int32_t(uint32_t(_bits)); }
    int64_t int64() const { return int64_t(_bits); }
    double real() const;
    /// The byte string (not followed by a zero byte), null for every other type.
    const char *data() const { return _type == Scalar::String ? _data : nullptr; }
    size_t length() const { return _length; }
    /// The encoded size.
    size_t size() const { return Scalar::size(_type, _length); }

    size_t dump(char *out) const;
    uint32_t crc(uint32_t crc) const;

private:
    Type _type = Scalar::Int32;
    uint64_t _bits = 0;
    const char *_data = nullptr;
    size_t _length = 0;
};

} // namespace Ferrolyn
