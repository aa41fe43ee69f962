#pragma once
#include "openssl/publickey.h"
#include "webpush/subject.h"

#include <memory>
#include <string>

namespace Norvander::WebPush
{

/**
 * The application server's VAPID identity: a P-256 key pair and its subject.
 * The private key is a secret: it leaves this object only through
 * privatekey(), for the owner to store, and never appears in an error text.
 */
class Vapid
{
public:
    /// A new key pair; throws OpenSSL::Exception.
    explicit Vapid(Subject subject);
    /**
     * The stored pair in the forms of publickey() and privatekey(); throws
     * "invalid VAPID key pair" when they are no matching P-256 pair.
     */
    Vapid(const std::string &publickey, const std::string &privatekey, Subject subject);
    Vapid(const Vapid &) = delete;
    Vapid &operator=(const Vapid &) = delete;
    virtual ~Vapid() = default;

    /// The 65-byte uncompressed public point in base64url.
    std::string publickey() const;
    /// The 32-byte big-endian private number in base64url.
    std::string privatekey() const;

    const OpenSSL::Ecdh &key() const { return *_key; }
    const Subject &subject() const { return _subject; }

private:
    std::unique_ptr<OpenSSL::Ecdh> _key;
    Subject _subject;
};

} // namespace Norvander::WebPush
