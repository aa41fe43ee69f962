/*
 * Assembles the token in place: the encoded header and claims are signed exactly as they stand in
 * the buffer, and the signature is appended afterwards.
 */
#include "webpush/jsonwebtoken.h"

#include "openssl/base64.h"
#include "openssl/publickey.h"
#include "webpush/jsonwebsignature.h"

namespace Norvander::WebPush
{

JsonWebToken::JsonWebToken(const char *claims, const OpenSSL::Ecdh &key)
{
    static const std::string header = OpenSSL::UrlSafeBase64::encode(std::string(R"({"typ":"JWT","alg":"ES256"})"));
    _bytes = header + "." + OpenSSL::UrlSafeBase64::encode(std::string(claims));
    OpenSSL::Signature signature(OpenSSL::Key(key), _bytes.data(), _bytes.size(), "sha256");
    // OpenSSL returns a DER signature, while ES256 wants R and S as 64 plain bytes, hence the
    // conversion before encoding.
    _bytes.append(".").append(OpenSSL::UrlSafeBase64::encode(JsonWebSignature(signature.bytes()).str()));
}

} // namespace Norvander::WebPush
