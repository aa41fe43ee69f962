/*
 * Builds the complete encrypted request body for one message. The outer constructor derives the
 * PRK from the key agreement, the authentication secret and the salt, then Body encrypts under the
 * key and nonce taken from that PRK. Header carries the salt and the server's point in the clear,
 * since the receiver needs both to repeat the derivation.
 */
#include "webpush/encrypted.h"

#include "openssl/constants.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"
#include "openssl/transform.h"
#include "webpush/contentencryptionkey.h"
#include "webpush/ecdhsecret.h"
#include "webpush/hmacsha256.h"
#include "webpush/inputkeyingmaterial.h"
#include "webpush/nonce.h"
#include "webpush/point.h"
#include "webpush/salt.h"

#include <stdexcept>

namespace Norvander::WebPush
{

namespace
{

constexpr char lastRecord = '\x02';
constexpr int tagLength = 16;

} // namespace

Encrypted::Header::Header(const std::string &salt, const std::string &serverKey)
{
    if (salt.size() != Salt::length) throw std::runtime_error("incorrect salt size, should be 16 bytes");
    // The 5 is four bytes of record size and one of key length: 16 + 5 + 65 = 86.
    _bytes.reserve(salt.size() + 5 + serverKey.size());
    _bytes.append(salt);
    // Most significant byte first: 4096 is written as 00 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        _bytes.push_back(static_cast<char>((recordSize >> shift) & 0xff));
    // The length has a single byte, so the key must stay below 256 bytes; 65 is written as 0x41.
    _bytes.push_back(static_cast<char>(serverKey.size()));
    _bytes.append(serverKey);
}

// Only the start addresses of key and nonce reach the cipher, so they must hold 16 and 12 bytes.
Encrypted::Body::Body(const std::string &key, const std::string &nonce, const std::string &payload)
{
    _bytes.reserve(payload.size() + 1 + tagLength);
    OpenSSL::Cipher cipher("aes-128-gcm");
    OpenSSL::Encrypt encrypt(cipher, key.data(), nonce.data(),
                             [this](const char *data, size_t size) { _bytes.append(data, size); });
    // The delimiter is encrypted as part of the same stream, right behind the payload. The flush
    // has to come before the tag is read, because GCM completes the tag only when encryption is
    // finalized.
    if (!encrypt(payload.data(), payload.size()) || !encrypt(&lastRecord, 1) || !encrypt.flush())
        throw OpenSSL::Exception(OpenSSL::ERR_get_error());
    char tag[tagLength];
    if (OpenSSL::EVP_CIPHER_CTX_ctrl(encrypt.context(), OpenSSL::Constants::GcmGetTag, tagLength, tag) != 1)
        throw OpenSSL::Exception(OpenSSL::ERR_get_error());
    _bytes.append(tag, tagLength);
}

Encrypted::Encrypted(const OpenSSL::Ecdh &serverKey, const OpenSSL::EcPoint &userAgentKey,
                     const std::string &authSecret, const std::string &payload, const std::string &salt)
{
    if (payload.size() > maximumPayload) throw std::runtime_error("payload too large, maximum is 3993");
    Point server(serverKey);
    // The authentication secret is the HMAC key and the shared secret its data; swapping them
    // gives a PRK the browser cannot reproduce.
    HmacSha256 prkKey(authSecret, EcdhSecret(serverKey, userAgentKey));
    HmacSha256 prk(salt, InputKeyingMaterial(prkKey, Point(userAgentKey), server));
    Header header(salt, server);
    Body body{ContentEncryptionKey(prk), Nonce(prk), payload};
    _bytes.reserve(header.size() + body.size());
    _bytes.append(header.str()).append(body.str());
}

} // namespace Norvander::WebPush
