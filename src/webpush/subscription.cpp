#include "webpush/subscription.h"

#include "foundation/json/value.h"
#include "openssl/base64.h"

#include <stdexcept>

namespace Norvander::WebPush
{

namespace
{

constexpr size_t publicKeyText = 87;

// A string's content; any other value, a missing one too, reads as its JSON text.
std::string member(const JSON::Value &json, const char *name)
{
    return json.get("keys").get(name).str();
}

} // namespace

Subscription::Subscription(const JSON::Value &json)
    : _endpoint(json.get("endpoint").str()), _key(OpenSSL::UrlSafeBase64::decode(member(json, "p256dh"))),
      _secret(OpenSSL::UrlSafeBase64::decode(member(json, "auth")))
{
    // 65 octets in base64url without padding, as browsers send them
    if (member(json, "p256dh").size() != publicKeyText) throw std::runtime_error("incorrect public key size");
    if (_secret.size() < minimumSecret) throw std::runtime_error("shared secret should be at least 16 bytes");
}

} // namespace Norvander::WebPush
