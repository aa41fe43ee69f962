/*
 * Computes the HMAC-MD5 of a challenge and writes it as hexadecimal text, leaving text and size
 * empty on failure.
 */
#include "smtp/hmac.h"

#include "openssl/openssl.h"

#include <cstring>

namespace Smtp
{

Hmac::Hmac(const char *password, const char *challenge, size_t size)
{
    unsigned char digest[64];
    unsigned length = 0;
    const char *key = password != nullptr ? password : "";
    if (Norvander::OpenSSL::HMAC(Norvander::OpenSSL::EVP_md5(), key, static_cast<int>(strlen(key)),
                                 reinterpret_cast<const unsigned char *>(challenge), size, digest,
                                 &length) == nullptr ||
        length != 16)
        return;
    static const char hex[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i)
    {
        // High half first: byte 0x3a becomes "3a". Sixteen bytes fill 32 places and the zeroed
        // 33rd ends the text.
        _text[2 * i] = hex[digest[i] >> 4];
        _text[2 * i + 1] = hex[digest[i] & 0x0f];
    }
    _size = 32;
}

} // namespace Smtp
