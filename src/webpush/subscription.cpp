#include "webpush/subscription.h"

#include "foundation/json/value.h"
#include "openssl/base64.h"

#include <stdexcept>

namespace Norvander::WebPush
{

namespace
{

/// A string's content; any other value, a missing one too, as its JSON text.
std::string text(const JSON::Value &value)
{
    return value.str();
}

constexpr size_t publicKeyText = 87;

} // namespace

Subscription::Subscription(const JSON::Value &json)
    : _endpoint(text(json.get("endpoint"))),
      _key(OpenSSL::UrlSafeBase64::decode(text(json.get("keys").get("p256dh")))),
      _secret(OpenSSL::UrlSafeBase64::decode(text(json.get("keys").get("auth"))))
{
    // 65 octets without padding; the padded form is refused as browsers never send it
    if (text(json.get("keys").get("p256dh")).size() != publicKeyText)
        throw std::runtime_error("incorrect public key size");
    if (_secret.size() < minimumSecret) throw std::runtime_error("shared secret should be at least 16 bytes");
}

} // namespace Norvander::WebPush
