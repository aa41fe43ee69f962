/*
 * Writes a public point, from a bare point or from a key pair, as the octets used in key
 * derivation, in the message header and in the stored VAPID key.
 */
#include "webpush/point.h"

#include "openssl/constants.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"

namespace Norvander::WebPush
{

namespace
{

// One prefix byte 0x04 and two 32-byte coordinates.
constexpr size_t uncompressedSize = 65;

std::string octets(const EC_GROUP *group, const EC_POINT *point)
{
    std::string bytes(uncompressedSize, '\0');
    size_t written =
        OpenSSL::EC_POINT_point2oct(group, point, OpenSSL::Constants::PointUncompressed,
                                    reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(), nullptr);
    // Zero means failure; the point at infinity gives a single byte and is refused here too.
    if (written != uncompressedSize) throw OpenSSL::Exception(OpenSSL::ERR_get_error());
    return bytes;
}

} // namespace

Point::Point(const OpenSSL::EcPoint &point) : StringResult(octets(point.group(), point.point())) {}

Point::Point(const OpenSSL::Ecdh &key)
    : StringResult(octets(OpenSSL::EC_KEY_get0_group(key.key()), OpenSSL::EC_KEY_get0_public_key(key.key())))
{
}

} // namespace Norvander::WebPush
