/*
 * Answers questions about one cipher suite through a borrowed SSL_CIPHER pointer, which may be
 * null and is not freed here. What the object owns is the description text, made on demand and
 * released on assignment and destruction.
 */
#include "openssl/sslcipher.h"

#include "openssl/connection.h"
#include "openssl/sslcipherlist.h"

#include <strings.h>

namespace Norvander::OpenSSL
{

SslCipher::SslCipher(const Connection *connection)
    : _cipher(connection == nullptr ? nullptr : OpenSSL::SSL_get_current_cipher(connection->ssl()))
{
}

SslCipher &SslCipher::operator=(const SslCipher &other)
{
    if (this == &other) return *this;
    // The cached text describes the old cipher, so it must go before the pointer changes.
    release();
    _cipher = other._cipher;
    return *this;
}

SslCipher::~SslCipher()
{
    release();
}

void SslCipher::release() const
{
    if (_description == nullptr) return;
    OpenSSL::CRYPTO_free(_description);
    _description = nullptr;
}

const char *SslCipher::name() const
{
    return _cipher == nullptr ? nullptr : OpenSSL::SSL_CIPHER_get_name(_cipher);
}

int SslCipher::bits() const
{
    return _cipher == nullptr ? -1 : OpenSSL::SSL_CIPHER_get_bits(_cipher, nullptr);
}

int SslCipher::algorithmBits() const
{
    if (_cipher == nullptr) return -1;
    int bits = 0;
    // The return value is the secret bits, while the argument receives the algorithm's: 112
    // against 168 for triple DES.
    OpenSSL::SSL_CIPHER_get_bits(_cipher, &bits);
    return bits;
}

const char *SslCipher::version() const
{
    return _cipher == nullptr ? nullptr : OpenSSL::SSL_CIPHER_get_version(_cipher);
}

uint32_t SslCipher::id() const
{
    // Drops the 0x03 that OpenSSL keeps in the top byte: 0x0300C02F becomes 0xC02F.
    return _cipher == nullptr ? 0 : OpenSSL::SSL_CIPHER_get_id(_cipher) & 0xffffff;
}

bool SslCipher::secure() const
{
    static const SslCipherList strong("HIGH:!NULL:!aNULL:!3DES");
    const char *name = this->name();
    if (name == nullptr) return false;
    for (const auto &cipher : strong)
        if (strcasecmp(cipher.name(), name) == 0) return true;
    return false;
}

const char *SslCipher::description() const
{
    if (_cipher == nullptr) return nullptr;
    // Given no buffer, OpenSSL allocates the text itself, hence CRYPTO_free() in release().
    if (_description == nullptr) _description = OpenSSL::SSL_CIPHER_description(_cipher, nullptr, 0);
    return _description;
}

} // namespace Norvander::OpenSSL
