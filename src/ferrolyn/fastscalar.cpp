/*
 * Decodes one encoded field in place and writes or checksums it again; a byte string stays a
 * pointer into the caller's bytes, which must outlive its use.
 */
#include "ferrolyn/fastscalar.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/number.h"

#include <bit>
#include <cstring>

namespace Ferrolyn
{

FastScalar::FastScalar(char type, const char *data, size_t available)
    : _type(findtype(static_cast<unsigned char>(type)))
{
    switch (_type)
    {
    case Scalar::Int32:
        if (available < 4) throw EofError();
        _bits = Number<uint32_t, BigEndian>::load(data);
        break;
    case Scalar::Int64:
    case Scalar::Double:
        if (available < 8) throw EofError();
        _bits = Number<uint64_t, BigEndian>::load(data);
        break;
    case Scalar::String:
        if (available < 8) throw EofError();
        _length = Number<uint64_t, BigEndian>::load(data);
        // Tested before the room left, so an oversized length is InvalidError even when the bytes
        // are short.
        if (_length > Scalar::longest) throw InvalidError();
        // available is at least 8 here, so the subtraction cannot wrap: with 20 available, a
        // length of 12 passes and 13 throws.
        if (available - 8 < _length) throw EofError();
        _data = data + 8;
        break;
    default:
        break;
    }
}

double FastScalar::real() const
{
    return std::bit_cast<double>(_bits);
}

size_t FastScalar::dump(char *out) const
{
    size_t written = Scalar::head(_type, _bits, _length, out);
    if (_type != Scalar::String || _length == 0) return written;
    memcpy(out + written, _data, _length);
    return written + _length;
}

uint32_t FastScalar::crc(uint32_t crc) const
{
    char bytes[9];
    // Continues the caller's CRC over the head, then the string, in the order dump writes them.
    crc = crc32_1byte(bytes, Scalar::head(_type, _bits, _length, bytes), crc);
    return _type == Scalar::String ? crc32(_data, _length, crc) : crc;
}

} // namespace Ferrolyn
