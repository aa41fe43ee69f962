#include "openssl/publickey.h"

#include "openssl/base64.h"
#include "openssl/constants.h"
#include "openssl/exception.h"

#include <cctype>
#include <climits>
#include <memory>

namespace Norvander::OpenSSL
{

namespace
{

template <auto Release> struct Deleter
{
    template <typename T> void operator()(T *object) const { Release(object); }
};
template <typename T, auto Release> using Owned = std::unique_ptr<T, Deleter<Release>>;
using OwnedKey = Owned<EVP_PKEY, &OpenSSL::EVP_PKEY_free>;
using OwnedRsa = Owned<RSA, &OpenSSL::RSA_free>;
using OwnedEc = Owned<EC_KEY, &OpenSSL::EC_KEY_free>;

/// The exception for the failure OpenSSL just queued; the rest of the queue is that failure's detail and goes.
Exception queued()
{
    Exception error(OpenSSL::ERR_get_error());
    OpenSSL::ERR_clear_error();
    return error;
}

/// An exception of a fixed text: what OpenSSL queued for it must not stand for the thread's next failure.
Exception failure(const char *message)
{
    OpenSSL::ERR_clear_error();
    return Exception(message);
}

// A daemon has no terminal to ask: an encrypted key is refused, never prompted for.
int refusePassphrase(char * /*buffer*/, int /*size*/, int /*rwflag*/, void * /*userdata*/)
{
    return -1;
}

Bio memoryOf(const char *text, size_t size)
{
    // The memory BIO only reads the buffer.
    return Bio(OpenSSL::BIO_new_mem_buf(const_cast<char *>(text), static_cast<int>(std::min<size_t>(size, INT_MAX))));
}

/// The text as PEM of `label`: its non-blank characters in lines of 64 inside the armour.
std::string armour(const char *label, const char *text, size_t size)
{
    std::string pem = std::string("-----BEGIN ") + label + "-----\n";
    size_t column = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (std::isspace(static_cast<unsigned char>(text[i]))) continue;
        pem.push_back(text[i]);
        if (++column == 64)
        {
            pem.push_back('\n');
            column = 0;
        }
    }
    if (column > 0) pem.push_back('\n');
    return pem + "-----END " + label + "-----\n";
}

/// Reads with `read`; on failure once more with the text put into the armour of `label`.
template <typename T, typename Read> T *readPem(const char *text, size_t size, const char *label, Read read)
{
    if (T *object = read(memoryOf(text, size).bio())) return object;
    OpenSSL::ERR_get_error();
    // What the first attempt left must not stand for the second one's failure.
    OpenSSL::ERR_clear_error();
    const std::string pem = armour(label, text, size);
    if (T *object = read(memoryOf(pem.data(), pem.size()).bio())) return object;
    throw queued();
}

/// The PEM text `write` puts into a memory BIO, made once into `pem`.
template <typename Write> const std::string &cachedPem(std::string &pem, Write write)
{
    if (!pem.empty()) return pem;
    Bio memory(OpenSSL::BIO_s_mem());
    if (memory.bio() == nullptr || write(memory.bio()) != 1) throw queued();
    char *text = nullptr;
    const long length = OpenSSL::BIO_ctrl(memory.bio(), Constants::BioControlInfo, 0, &text);
    if (text != nullptr && length > 0) pem.assign(text, static_cast<size_t>(length));
    return pem;
}

/// A new EVP_PKEY holding a reference of `rsa`.
EVP_PKEY *keyOf(RSA *rsa)
{
    OwnedKey key(OpenSSL::EVP_PKEY_new());
    if (!key) throw queued();
    if (OpenSSL::EVP_PKEY_set1_RSA(key.get(), rsa) != 1) throw failure("Unable to generate key");
    return key.release();
}

EVP_PKEY *share(EVP_PKEY *key)
{
    if (OpenSSL::EVP_PKEY_up_ref(key) != 1) throw queued();
    return key;
}

const EVP_MD *digestOf(const char *name)
{
    const EVP_MD *digest = OpenSSL::EVP_get_digestbyname(name);
    if (digest == nullptr) throw Exception("unknown digest");
    return digest;
}

EC_KEY *newCurveKey()
{
    EC_KEY *key = OpenSSL::EC_KEY_new_by_curve_name(Constants::NidPrime256v1);
    if (key == nullptr) throw queued();
    return key;
}

/// A new P-256 key with the public point given in octets.
EC_KEY *publicCurveKey(const std::string &octets)
{
    OwnedEc key(newCurveKey());
    const EC_GROUP *group = OpenSSL::EC_KEY_get0_group(key.get());
    Owned<EC_POINT, &OpenSSL::EC_POINT_free> point(OpenSSL::EC_POINT_new(group));
    if (!point) throw queued();
    const auto *data = reinterpret_cast<const unsigned char *>(octets.data());
    if (OpenSSL::EC_POINT_oct2point(group, point.get(), data, octets.size(), nullptr) != 1) throw queued();
    if (OpenSSL::EC_KEY_set_public_key(key.get(), point.get()) != 1) throw queued();
    return key.release();
}

} // namespace

PrivateKey::PrivateKey(const char *text, size_t size)
{
    OwnedKey key(OpenSSL::EVP_PKEY_new());
    if (!key) throw queued();
    OwnedRsa rsa(readPem<RSA>(
        text, size, "RSA PRIVATE KEY",
        [](BIO *bio) { return OpenSSL::PEM_read_bio_RSAPrivateKey(bio, nullptr, &refusePassphrase, nullptr); }));
    if (OpenSSL::RSA_check_key(rsa.get()) != 1) throw failure("Invalid RSA private key");
    if (OpenSSL::EVP_PKEY_set1_RSA(key.get(), rsa.get()) != 1) throw failure("Unable to generate key");
    _key = key.release();
}

PrivateKey::PrivateKey(int bits)
{
    OwnedRsa rsa(OpenSSL::RSA_new());
    if (!rsa) throw queued();
    Owned<BIGNUM, &OpenSSL::BN_clear_free> exponent(OpenSSL::BN_new());
    if (!exponent) throw queued();
    if (OpenSSL::BN_set_word(exponent.get(), 65537) != 1) throw queued();
    if (OpenSSL::RSA_generate_key_ex(rsa.get(), bits, exponent.get(), nullptr) != 1) throw queued();
    exponent.reset();
    _key = keyOf(rsa.get());
}

// A new EVP_PKEY for every copy made OpenSSL set the key up again (its provider form, Montgomery values) at the
// first signature of each copy: a DKIM key copied per message signed a third slower. Signing only reads a key,
// and OpenSSL guards the setup it caches in it, so the copies share one.
PrivateKey::PrivateKey(const PrivateKey &other) : _key(share(other._key)) {}

PrivateKey::~PrivateKey()
{
    OpenSSL::EVP_PKEY_free(_key);
}

const std::string &PrivateKey::pem() const
{
    return cachedPem(_pem, [this](BIO *bio)
                     { return OpenSSL::PEM_write_bio_PrivateKey(bio, _key, nullptr, nullptr, 0, nullptr, nullptr); });
}

PublicKey::PublicKey(const char *text, size_t size)
    : _key(readPem<EVP_PKEY>(text, size, "PUBLIC KEY",
                             [](BIO *bio)
                             { return OpenSSL::PEM_read_bio_PUBKEY(bio, nullptr, &refusePassphrase, nullptr); }))
{
}

PublicKey::PublicKey(const PrivateKey &key)
{
    OwnedRsa rsa(OpenSSL::EVP_PKEY_get1_RSA(key.key()));
    if (!rsa) throw queued();
    _key = keyOf(rsa.get());
}

PublicKey::~PublicKey()
{
    OpenSSL::EVP_PKEY_free(_key);
}

const std::string &PublicKey::pem() const
{
    return cachedPem(_pem, [this](BIO *bio) { return OpenSSL::PEM_write_bio_PUBKEY(bio, _key); });
}

Key::Key(EVP_PKEY *key) : _key(share(key)) {}

Key::Key(const Ecdh &ecdh)
{
    OwnedKey key(OpenSSL::EVP_PKEY_new());
    if (!key) throw queued();
    if (OpenSSL::EVP_PKEY_set1_EC_KEY(key.get(), ecdh.key()) != 1) throw queued();
    _key = key.release();
}

Key::Key(const Key &other) : _key(share(other._key)) {}

Key::~Key()
{
    OpenSSL::EVP_PKEY_free(_key);
}

Signature::Signature(const PrivateKey &key, const char *data, size_t size, const char *digest)
    : _key(key.key()), _digest(digestOf(digest))
{
    sign(data, size);
}

Signature::Signature(const Key &key, const char *data, size_t size, const char *digest)
    : _key(key), _digest(digestOf(digest))
{
    sign(data, size);
}

Signature::Signature(const PublicKey &key, const char *signature, size_t size, const char *digest)
    : _key(key.key()), _digest(digestOf(digest)), _bytes(signature, size)
{
}

void Signature::sign(const char *data, size_t size)
{
    Owned<EVP_MD_CTX, &OpenSSL::EVP_MD_CTX_free> context(OpenSSL::EVP_MD_CTX_new());
    if (!context) throw queued();
    std::string buffer(static_cast<size_t>(std::max(OpenSSL::EVP_PKEY_size(_key.key()), 0)), '\0');
    unsigned int length = 0;
    if (OpenSSL::EVP_DigestInit(context.get(), _digest) != 1) throw queued();
    if (OpenSSL::EVP_DigestUpdate(context.get(), data, size) != 1) throw queued();
    if (OpenSSL::EVP_SignFinal(context.get(), reinterpret_cast<unsigned char *>(buffer.data()), &length, _key.key()) !=
        1)
        throw queued();
    buffer.resize(length);
    _bytes = std::move(buffer);
}

bool Signature::verify(const char *data, size_t size) const
{
    Owned<EVP_MD_CTX, &OpenSSL::EVP_MD_CTX_free> context(OpenSSL::EVP_MD_CTX_new());
    const bool good = context && OpenSSL::EVP_DigestInit(context.get(), _digest) == 1 &&
                      OpenSSL::EVP_DigestUpdate(context.get(), data, size) == 1 &&
                      OpenSSL::EVP_VerifyFinal(context.get(), reinterpret_cast<const unsigned char *>(_bytes.data()),
                                               static_cast<unsigned int>(_bytes.size()), _key.key()) == 1;
    // The answer is the result; what a bad signature queued would stand for the thread's next failure.
    if (!good) OpenSSL::ERR_clear_error();
    return good;
}

Ecdh::Ecdh()
{
    OwnedEc key(newCurveKey());
    if (OpenSSL::EC_KEY_generate_key(key.get()) != 1) throw queued();
    _key = key.release();
}

Ecdh::Ecdh(const std::string &publicKey) : _key(publicCurveKey(publicKey)) {}

Ecdh::Ecdh(const std::string &publicKey, const std::string &privateKey)
{
    OwnedEc key(publicCurveKey(publicKey));
    Owned<BIGNUM, &OpenSSL::BN_clear_free> scalar(OpenSSL::BN_bin2bn(
        reinterpret_cast<const unsigned char *>(privateKey.data()), static_cast<int>(privateKey.size()), nullptr));
    if (!scalar) throw queued();
    if (OpenSSL::EC_KEY_set_private_key(key.get(), scalar.get()) != 1) throw queued();
    if (OpenSSL::EC_KEY_check_key(key.get()) != 1) throw queued();
    _key = key.release();
}

Ecdh::~Ecdh()
{
    if (_key != nullptr) OpenSSL::EC_KEY_free(_key);
}

EcPoint::EcPoint(const Ecdh &key)
    : _point(OpenSSL::EC_POINT_dup(OpenSSL::EC_KEY_get0_public_key(key.key()), OpenSSL::EC_KEY_get0_group(key.key()))),
      _group(OpenSSL::EC_KEY_get0_group(key.key()))
{
}

EcPoint::~EcPoint()
{
    if (_point != nullptr) OpenSSL::EC_POINT_free(_point);
}

BigNum::~BigNum()
{
    OpenSSL::BN_clear_free(_number);
}

Rsa::~Rsa()
{
    OpenSSL::RSA_free(_rsa);
}

} // namespace Norvander::OpenSSL
