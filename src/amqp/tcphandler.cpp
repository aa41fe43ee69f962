/*
 * Accepts a TLS peer only when it presented a certificate and its verification succeeded.
 */
#include "amqp/tcphandler.h"
#include "amqp/openssl.h"
#include <openssl/x509_vfy.h>

namespace AMQP
{

bool TcpHandler::onSecured(TcpConnection *, const SSL *ssl)
{
    X509 *certificate = OpenSSL::SSL_get1_peer_certificate(ssl);
    // Needed because OpenSSL also reports X509_V_OK when the peer sent no certificate.
    if (certificate == nullptr) return false;
    OpenSSL::X509_free(certificate);
    return OpenSSL::SSL_get_verify_result(ssl) == X509_V_OK;
}

} // namespace AMQP
