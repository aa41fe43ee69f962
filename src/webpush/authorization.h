#pragma once
#include "webpush/stringresult.h"

namespace Norvander::Browse
{
class Url;
}

namespace Norvander::WebPush
{

class Vapid;

/**
 * The Authorization header value of a push request: "vapid t=" with the
 * token, then ", k=" with the VAPID public key in base64url. The token claims
 * "aud" (the endpoint's scheme, host and port), "exp" and, for a non-empty
 * subject, "sub".
 */
class Authorization : public StringResult
{
public:
    /// `expiry` in seconds since the epoch; throws what JsonWebToken throws.
    Authorization(const Vapid &vapid, const Browse::Url &endpoint, unsigned long expiry);

    /// The claims as serialised into the token.
    static std::string claims(const Vapid &vapid, const Browse::Url &endpoint, unsigned long expiry);
};

} // namespace Norvander::WebPush
