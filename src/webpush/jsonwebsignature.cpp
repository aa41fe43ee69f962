#include "webpush/jsonwebsignature.h"

#include <stdexcept>

namespace Norvander::WebPush
{

namespace
{

constexpr size_t maximumDer = 72;
constexpr size_t half = JsonWebSignature::length / 2;

[[noreturn]] void malformed()
{
    throw std::runtime_error("malformed signature from openssl library");
}

/// Reads the DER INTEGER at `position` into `out` (32 bytes, right-aligned) and moves past it.
void integer(const std::string &der, size_t &position, char *out)
{
    if (position + 2 > der.size() || der[position] != 0x02) malformed();
    size_t size = static_cast<unsigned char>(der[position + 1]);
    position += 2;
    if (size == 0 || position + size > der.size()) malformed();
    const char *bytes = der.data() + position;
    position += size;
    // positive integers with the high bit set carry a zero sign byte
    while (size > half && *bytes == 0)
    {
        ++bytes;
        --size;
    }
    if (size > half) malformed();
    std::copy(bytes, bytes + size, out + half - size);
}

} // namespace

JsonWebSignature::JsonWebSignature(const std::string &der) : StringResult(std::string(length, '\0'))
{
    if (der.size() > maximumDer) throw std::runtime_error("unexpected signature size from openssl library");
    if (der.empty() || der[0] != 0x30) throw std::runtime_error("expected ASN1 sequence in signature");
    // at most 70 bytes of content: the length is always one byte
    if (der.size() < 2 || static_cast<size_t>(static_cast<unsigned char>(der[1])) != der.size() - 2) malformed();
    size_t position = 2;
    integer(der, position, _bytes.data());
    integer(der, position, _bytes.data() + half);
    if (position != der.size()) malformed();
}

} // namespace Norvander::WebPush
