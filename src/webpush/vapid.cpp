/*
 * Creates or restores the key pair and turns both halves into the text forms that the restoring
 * constructor reads back.
 */
#include "webpush/vapid.h"

#include "openssl/base64.h"
#include "openssl/openssl.h"
#include "webpush/point.h"

#include <stdexcept>

namespace Norvander::WebPush
{

namespace
{

constexpr size_t privateLength = 32;

// Failures in decoding and in building the key both end in the one message below.
std::unique_ptr<OpenSSL::Ecdh> pair(const std::string &publickey, const std::string &privatekey)
{
    try
    {
        return std::make_unique<OpenSSL::Ecdh>(OpenSSL::UrlSafeBase64::decode(publickey),
                                               OpenSSL::UrlSafeBase64::decode(privatekey));
    }
    catch (const std::exception &)
    {
        // the library's reason would say no more than this, and the texts must not travel
        throw std::runtime_error("invalid VAPID key pair");
    }
}

} // namespace

Vapid::Vapid(Subject subject) : _key(std::make_unique<OpenSSL::Ecdh>()), _subject(std::move(subject)) {}

Vapid::Vapid(const std::string &publickey, const std::string &privatekey, Subject subject)
    : _key(pair(publickey, privatekey)), _subject(std::move(subject))
{
}

std::string Vapid::publickey() const
{
    return OpenSSL::UrlSafeBase64::encode(Point(*_key).str());
}

std::string Vapid::privatekey() const
{
    // The number still belongs to the key and must not be freed here.
    const BIGNUM *number = OpenSSL::EC_KEY_get0_private_key(_key->key());
    if (number == nullptr) throw std::runtime_error("VAPID key has no private part");
    std::string bytes(privateLength, '\0');
    // Rounds bits up to bytes: 248 bits give 31, 249 give 32.
    size_t size = static_cast<size_t>((OpenSSL::BN_num_bits(number) + 7) / 8);
    // This check also keeps the offset below from going under zero.
    if (size > privateLength) throw std::runtime_error("VAPID private key is no P-256 key");
    // BN_bn2bin writes no leading zeros, so the number is right-aligned: a 31-byte number starts
    // at offset 1 and the stored form keeps its 32 bytes.
    OpenSSL::BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()) + privateLength - size);
    return OpenSSL::UrlSafeBase64::encode(bytes);
}

} // namespace Norvander::WebPush
