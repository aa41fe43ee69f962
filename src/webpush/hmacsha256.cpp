/*
 * Wraps OpenSSL's one-shot HMAC so that its output can feed the next derivation step as a string.
 */
#include "webpush/hmacsha256.h"

#include "openssl/exception.h"
#include "openssl/openssl.h"

namespace Norvander::WebPush
{

// Argument order matters: in the extract steps the salt or authentication secret is the key, in
// the expand steps the PRK is.
HmacSha256::HmacSha256(const std::string &key, const std::string &data) : StringResult(std::string(32, '\0'))
{
    unsigned int written = 0;
    if (OpenSSL::HMAC(OpenSSL::EVP_sha256(), key.data(), static_cast<int>(key.size()),
                      reinterpret_cast<const unsigned char *>(data.data()), data.size(),
                      reinterpret_cast<unsigned char *>(_bytes.data()), &written) == nullptr)
        throw OpenSSL::Exception(OpenSSL::ERR_get_error());
    _bytes.resize(written);
}

} // namespace Norvander::WebPush
