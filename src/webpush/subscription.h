#pragma once
#include "browse/url.h"
#include "openssl/publickey.h"

#include <string>

namespace Norvander::JSON
{
class Value;
}

namespace Norvander::WebPush
{

/**
 * A browser's push subscription: the endpoint of its push service, the user
 * agent's P-256 public key (no private part) and the authentication secret.
 * Shared by the owner and its calls through a std::shared_ptr; never changed.
 */
class Subscription
{
public:
    static constexpr size_t minimumSecret = 16;

    /**
     * Reads the JSON object a browser produces ("endpoint", "keys" with
     * "p256dh" and "auth", both base64url). Throws the URL parser's error,
     * OpenSSL::Exception for a key that is no P-256 point, "incorrect public
     * key size" unless p256dh has 87 characters, and "shared secret should be
     * at least 16 bytes".
     */
    explicit Subscription(const JSON::Value &json);
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    virtual ~Subscription() = default;

    const Browse::Url &endpoint() const { return _endpoint; }
    const OpenSSL::Ecdh &key() const { return _key; }
    const std::string &secret() const { return _secret; }

private:
    Browse::Url _endpoint;
    OpenSSL::Ecdh _key;
    std::string _secret;
};

} // namespace Norvander::WebPush
