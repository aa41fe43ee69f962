#pragma once
#include "webpush/stringresult.h"

namespace Norvander::OpenSSL
{
class Ecdh;
}

namespace Norvander::WebPush
{

/**
 * A signed JSON Web Token (ES256): base64url of the header
 * {"typ":"JWT","alg":"ES256"}, ".", base64url of the claims, ".", base64url of
 * the JsonWebSignature over the first two parts.
 */
class JsonWebToken : public StringResult
{
public:
    /// Throws "unknown digest", OpenSSL::Exception, or what JsonWebSignature throws.
    JsonWebToken(const char *claims, const OpenSSL::Ecdh &key);
};

} // namespace Norvander::WebPush
