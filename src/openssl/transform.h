#pragma once
/*
 * Symmetric ciphers that stream: a Transform pushes data through an
 * EVP_CIPHER_CTX in chunks of at most 1024 bytes and hands each result to its
 * output callable, without allocating. Used by one thread at a time.
 */
#include "openssl/openssl.h"

#include <cstddef>
#include <functional>
#include <utility>

namespace Norvander::OpenSSL
{

/// A cipher of the library by name; a library constant, not owned.
class Cipher
{
public:
    /// Throws std::runtime_error "unknown cipher".
    explicit Cipher(const char *name);
    virtual ~Cipher() = default;

    const EVP_CIPHER *cipher() const { return _cipher; }

private:
    const EVP_CIPHER *_cipher;
};

/// Owns an EVP_CIPHER_CTX.
class CipherContext
{
public:
    CipherContext();
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
    virtual ~CipherContext();

    EVP_CIPHER_CTX *context() const { return _context; }

private:
    EVP_CIPHER_CTX *_context;
};

class Transform
{
public:
    /// Receives each chunk of output; the bytes are valid during the call only.
    using Output = std::function<void(const char *data, size_t size)>;

    /// Key and IV have the cipher's lengths; throws Exception when the set-up fails.
    Transform(const Cipher &cipher, ENGINE *engine, const char *key, const char *iv, Output output, bool encrypt);
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;
    /// Flushes when flush() has not succeeded yet, so the final block is never lost.
    virtual ~Transform();

    /// False when the cipher fails; not to be called after a successful flush().
    bool operator()(const char *data, size_t size);
    /// Ends the transform; on failure it stays open.
    bool flush();

    /// The context, e.g. to read the GCM tag after flush().
    EVP_CIPHER_CTX *context() const { return _context.context(); }

private:
    CipherContext _context;
    Output _output;
};

class Encrypt : public Transform
{
public:
    Encrypt(const Cipher &cipher, const char *key, const char *iv, Output output)
        : Transform(cipher, nullptr, key, iv, std::move(output), true)
    {
    }
};

} // namespace Norvander::OpenSSL
