#include "webpush/authorization.h"

#include "browse/url.h"
#include "foundation/json/value.h"
#include "webpush/jsonwebtoken.h"
#include "webpush/vapid.h"

namespace Norvander::WebPush
{

std::string Authorization::claims(const Vapid &vapid, const Browse::Url &endpoint, unsigned long expiry)
{
    // the origin of the endpoint: never its user information or path
    std::string audience = endpoint.scheme() + "://" + endpoint.host();
    if (endpoint.port() != 0) audience.append(":").append(std::to_string(endpoint.port()));
    JSON::Value claims(fjson_type_object);
    claims.set("aud", JSON::Value(audience));
    claims.set("exp", JSON::Value(expiry));
    if (!vapid.subject().empty()) claims.set("sub", JSON::Value(vapid.subject().text()));
    return claims.str();
}

Authorization::Authorization(const Vapid &vapid, const Browse::Url &endpoint, unsigned long expiry)
{
    // auth-params are a comma-separated list: a ";" would make the key part of the token's value
    _bytes = "vapid t=" + JsonWebToken(claims(vapid, endpoint, expiry).c_str(), vapid.key()).str() +
             ", k=" + vapid.publickey();
}

} // namespace Norvander::WebPush
