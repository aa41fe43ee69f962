#pragma once
#include "amqp/openssl.h"

namespace AMQP
{

/// Owns one SSL_CTX, with moving write buffers allowed so that a repeated write may come from a copy.
class SslContext
{
    SSL_CTX *_context;

public:
    /// Throws std::runtime_error "failed to construct ssl context".
    explicit SslContext(const SSL_METHOD *method);
    SslContext(const SslContext &) = delete;
    SslContext &operator=(const SslContext &) = delete;
    ~SslContext() { OpenSSL::SSL_CTX_free(_context); }

    operator SSL_CTX *() const { return _context; }
};

} // namespace AMQP
