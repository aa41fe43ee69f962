/*
 * Runs data through an OpenSSL cipher context and hands the output on piece by piece. The
 * constructor sets key, IV and direction once; calls then feed data in, and flush() emits what the
 * cipher still holds. A non-empty output callable marks the transform as open, which tells the
 * destructor whether a flush is still due.
 */
#include "openssl/transform.h"

#include "openssl/exception.h"

#include <algorithm>
#include <stdexcept>

namespace Norvander::OpenSSL
{

namespace
{

constexpr size_t chunk = 1024;
// A block cipher can release held-back input with a later chunk, so output may exceed that chunk.
constexpr size_t extraBlock = 32; // EVP_MAX_BLOCK_LENGTH

} // namespace

Cipher::Cipher(const char *name) : _cipher(OpenSSL::EVP_get_cipherbyname(name))
{
    if (_cipher == nullptr) throw std::runtime_error("unknown cipher");
}

CipherContext::CipherContext() : _context(OpenSSL::EVP_CIPHER_CTX_new())
{
    if (_context == nullptr) throw Exception(OpenSSL::ERR_get_error());
}

CipherContext::~CipherContext()
{
    OpenSSL::EVP_CIPHER_CTX_free(_context);
}

Transform::Transform(const Cipher &cipher, ENGINE *engine, const char *key, const char *iv, Output output, bool encrypt)
    : _output(std::move(output))
{
    if (OpenSSL::EVP_CipherInit_ex(_context.context(), cipher.cipher(), engine,
                                   reinterpret_cast<const unsigned char *>(key),
                                   reinterpret_cast<const unsigned char *>(iv), encrypt ? 1 : 0) != 1)
        throw Exception(OpenSSL::ERR_get_error());
}

Transform::~Transform()
{
    if (_output) flush();
}

bool Transform::operator()(const char *data, size_t size)
{
    unsigned char buffer[chunk + extraBlock];
    while (size > 0)
    {
        // 2500 bytes go through as 1024, 1024 and 452.
        const size_t length = std::min(size, chunk);
        int produced = 0;
        if (OpenSSL::EVP_CipherUpdate(_context.context(), buffer, &produced,
                                      reinterpret_cast<const unsigned char *>(data), static_cast<int>(length)) != 1)
            return false;
        // Also called with size 0, as when 10 bytes enter a fresh AES-CBC context.
        _output(reinterpret_cast<const char *>(buffer), static_cast<size_t>(produced));
        data += length;
        size -= length;
    }
    return true;
}

bool Transform::flush()
{
    unsigned char buffer[chunk + extraBlock];
    int produced = 0;
    if (OpenSSL::EVP_CipherFinal_ex(_context.context(), buffer, &produced) != 1) return false;
    if (produced > 0) _output(reinterpret_cast<const char *>(buffer), static_cast<size_t>(produced));
    // Dropping the callable keeps the destructor from flushing again.
    _output = nullptr;
    return true;
}

} // namespace Norvander::OpenSSL
