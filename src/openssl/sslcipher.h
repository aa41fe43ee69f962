#pragma once
#include "openssl/openssl.h"

#include <cstdint>

namespace Norvander::OpenSSL
{

class Connection;

/// A cipher suite as OpenSSL describes it; the description lives for the library's life.
class SslCipher
{
public:
    /// The connection's current cipher: none before the handshake (or without a connection).
    explicit SslCipher(const Connection *connection);
    explicit SslCipher(const SSL_CIPHER *cipher) : _cipher(cipher) {}
    SslCipher(const SslCipher &other) : _cipher(other._cipher) {}
    /// The cipher moves; a description already made is released, not moved.
    SslCipher(SslCipher &&other) noexcept : _cipher(other._cipher) {}
    SslCipher &operator=(const SslCipher &other);
    SslCipher &operator=(SslCipher &&other) noexcept { return *this = static_cast<const SslCipher &>(other); }
    virtual ~SslCipher();

    /// Null without a cipher.
    const char *name() const;
    /// Secret bits; -1 without a cipher.
    int bits() const;
    /// Bits of the algorithm; -1 without a cipher.
    int algorithmBits() const;
    /// Such as "TLSv1.2"; null without a cipher.
    const char *version() const;
    /// The two-byte IANA number of a TLS suite; 0 without a cipher.
    uint32_t id() const;
    /**
     * Whether the suite is strong: listed by "HIGH:!NULL:!aNULL:!3DES" on a fresh
     * server context (TLS 1.3 suites, which that string does not govern, count
     * as strong). The list is built on the first call; its failure is thrown.
     */
    bool secure() const;
    /// OpenSSL's one-line description, made on first use; null without a cipher.
    const char *description() const;

    const SSL_CIPHER *cipher() const { return _cipher; }

private:
    void release() const;

    const SSL_CIPHER *_cipher = nullptr;
    mutable char *_description = nullptr;
};

} // namespace Norvander::OpenSSL
