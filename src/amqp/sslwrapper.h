#pragma once
#include "amqp/openssl.h"
#include <stdexcept>
#include <utility>

namespace AMQP
{

/// Owns one SSL connection object; moves leave null behind.
class SslWrapper
{
    SSL *_ssl;

public:
    /// Throws std::runtime_error "failed to construct ssl structure".
    explicit SslWrapper(SSL_CTX *context) : _ssl(OpenSSL::SSL_new(context))
    {
        if (_ssl == nullptr) throw std::runtime_error("failed to construct ssl structure");
    }
    SslWrapper(const SslWrapper &) = delete;
    SslWrapper &operator=(const SslWrapper &) = delete;
    SslWrapper(SslWrapper &&that) noexcept : _ssl(std::exchange(that._ssl, nullptr)) {}
    ~SslWrapper()
    {
        if (_ssl) OpenSSL::SSL_free(_ssl);
    }

    operator SSL *() const { return _ssl; }
};

} // namespace AMQP
