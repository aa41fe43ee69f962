/*
 * Runs the P-256 key agreement between one side's key pair and the other side's public point.
 */
#include "webpush/ecdhsecret.h"

#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"

namespace Norvander::WebPush
{

EcdhSecret::EcdhSecret(const OpenSSL::Ecdh &key, const OpenSSL::EcPoint &peer) : StringResult(std::string(length, '\0'))
{
    // Without a derivation function the result is the raw x coordinate, always 32 bytes for P-256;
    // a failure returns a smaller number.
    int written = OpenSSL::ECDH_compute_key(_bytes.data(), _bytes.size(), peer.point(), key.key(), nullptr);
    if (written != static_cast<int>(length)) throw OpenSSL::Exception(OpenSSL::ERR_get_error());
}

} // namespace Norvander::WebPush
