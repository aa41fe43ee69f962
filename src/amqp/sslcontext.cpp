/*
 * Creates the context and turns on its write mode; a failed creation throws before the pointer is
 * used.
 */
#include "amqp/sslcontext.h"
#include <openssl/ssl.h>
#include <stdexcept>

namespace AMQP
{

SslContext::SslContext(const SSL_METHOD *method) : _context(OpenSSL::SSL_CTX_new(method))
{
    if (_context == nullptr) throw std::runtime_error("failed to construct ssl context");
    OpenSSL::SSL_CTX_ctrl(_context, SSL_CTRL_MODE, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
}

} // namespace AMQP
