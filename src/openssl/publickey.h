#pragma once
/*
 * Keys and signatures over OpenSSL: RSA private and public keys read from PEM
 * (or a bare base64 body) or generated, their PEM texts, PKCS #1 v1.5 and ECDSA
 * signatures, and P-256 key pairs for ECDH. Every class owns its OpenSSL object
 * and frees it; failures throw Exception (openssl/exception.h) with OpenSSL's
 * reason or a fixed text. An object is used by one thread at a time (copies of a
 * private key share its OpenSSL key, which signing only reads); errors are read
 * from the failing thread's own queue.
 */
#include "openssl/openssl.h"

#include <cstddef>
#include <string>

namespace Norvander::OpenSSL
{

class Ecdh;

/// An RSA private key. Reading never prompts for a pass phrase: an encrypted key fails.
class PrivateKey
{
public:
    /// PEM (PKCS #1 or PKCS #8), or the bare base64 body of a PKCS #1 key with any white space.
    PrivateKey(const char *text, size_t size);
    explicit PrivateKey(const std::string &text) : PrivateKey(text.data(), text.size()) {}
    /// A new key of `bits` with public exponent 65537.
    explicit PrivateKey(int bits);
    /// The same EVP_PKEY, shared: copies may sign on other threads at the same time.
    PrivateKey(const PrivateKey &other);
    PrivateKey &operator=(const PrivateKey &) = delete;
    virtual ~PrivateKey();

    EVP_PKEY *key() const { return _key; }
    /// Unencrypted PEM, made once.
    const std::string &pem() const;

private:
    EVP_PKEY *_key;
    mutable std::string _pem;
};

class PublicKey
{
public:
    /// PEM of a SubjectPublicKeyInfo, or its bare base64 body as a DNS record carries it.
    PublicKey(const char *text, size_t size);
    explicit PublicKey(const std::string &text) : PublicKey(text.data(), text.size()) {}
    /// The public half of an RSA private key.
    explicit PublicKey(const PrivateKey &key);
    PublicKey(const PublicKey &) = delete;
    PublicKey &operator=(const PublicKey &) = delete;
    virtual ~PublicKey();

    EVP_PKEY *key() const { return _key; }
    const std::string &pem() const;

private:
    EVP_PKEY *_key;
    mutable std::string _pem;
};

/// A neutral holder sharing an EVP_PKEY (a reference of its own).
class Key
{
public:
    explicit Key(EVP_PKEY *key);
    /// A new EVP_PKEY over the EC key, for ECDSA.
    explicit Key(const Ecdh &ecdh);
    Key(const Key &other);
    Key &operator=(const Key &) = delete;
    virtual ~Key();

    EVP_PKEY *key() const { return _key; }

private:
    EVP_PKEY *_key;
    std::string _pem;
};

class Signature
{
public:
    /// Signs `data` with the digest named ("sha1", "sha256", "sha512").
    Signature(const PrivateKey &key, const char *data, size_t size, const char *digest);
    Signature(const Key &key, const char *data, size_t size, const char *digest);
    /// Holds a received signature for verify().
    Signature(const PublicKey &key, const char *signature, size_t size, const char *digest);
    virtual ~Signature() = default;

    /// False also when the library fails: an error never passes as a good signature.
    bool verify(const char *data, size_t size) const;
    const std::string &bytes() const { return _bytes; }

private:
    void sign(const char *data, size_t size);

    Key _key;
    const EVP_MD *_digest;
    std::string _bytes;
};

/// A P-256 key, with or without its private part.
class Ecdh
{
public:
    /// A new key pair.
    Ecdh();
    /// The uncompressed (65-byte) public point; no private part.
    explicit Ecdh(const std::string &publicKey);
    /// The public point and the private scalar as big-endian octets.
    Ecdh(const std::string &publicKey, const std::string &privateKey);
    Ecdh(const Ecdh &) = delete;
    Ecdh &operator=(const Ecdh &) = delete;
    virtual ~Ecdh();

    EC_KEY *key() const { return _key; }

private:
    EC_KEY *_key;
};

/// A copy of an EC key's public point, with the key's group (borrowed: the key must outlive it).
class EcPoint
{
public:
    explicit EcPoint(const Ecdh &key);
    EcPoint(const EcPoint &) = delete;
    EcPoint &operator=(const EcPoint &) = delete;
    virtual ~EcPoint();

    EC_POINT *point() const { return _point; }
    const EC_GROUP *group() const { return _group; }

private:
    EC_POINT *_point;
    const EC_GROUP *_group;
};

/// Owns a BIGNUM (cleared when freed).
class BigNum
{
public:
    explicit BigNum(BIGNUM *number) : _number(number) {}
    BigNum(const BigNum &) = delete;
    BigNum &operator=(const BigNum &) = delete;
    virtual ~BigNum();

    BIGNUM *number() const { return _number; }

private:
    BIGNUM *_number;
};

/// Owns an RSA key.
class Rsa
{
public:
    explicit Rsa(RSA *rsa) : _rsa(rsa) {}
    Rsa(const Rsa &) = delete;
    Rsa &operator=(const Rsa &) = delete;
    virtual ~Rsa();

    RSA *rsa() const { return _rsa; }

private:
    RSA *_rsa;
};

} // namespace Norvander::OpenSSL
