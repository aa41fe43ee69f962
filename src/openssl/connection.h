#pragma once
#include "openssl/openssl.h"

namespace Norvander::Dns
{
class TlsaRecords;
}

namespace Norvander::OpenSSL
{

class SslContext;

/**
 * One TLS connection on a socket descriptor; see sslcontext.h. The constructors
 * do no I/O: the socket runs the handshake through ssl(). The context may be
 * destroyed before the connection (OpenSSL counts its references).
 */
class Connection
{
public:
    /**
     * A client connection sends `servername` as SNI (none when null, empty or an address literal); a server
     * connection ignores it. Throws std::runtime_error with OpenSSL's reason.
     */
    Connection(const SslContext &context, int fd, const char *servername);
    /**
     * A client connection with DANE, on a context made in the `dane` mode (check
     * supportsDane() first). Only DANE-TA (2) and DANE-EE (3) records are used;
     * with at least one that OpenSSL accepts, the handshake fails unless the
     * peer matches a record. With none, the peer is not verified during the
     * handshake and verifyResult() tells the outcome afterwards.
     */
    Connection(const SslContext &context, int fd, const Dns::TlsaRecords &records, const char *hostname,
               const char *basedomain);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    virtual ~Connection();

    SSL *ssl() const { return _ssl; }
    /// Whether DANE records switched peer verification on for the handshake.
    bool dane() const { return _dane; }
    /// After the handshake: OpenSSL's verification of the peer, 0 (X509_V_OK) when it verified.
    long verifyResult() const;

private:
    void open(const SslContext &context, int fd, const char *servername);

    SSL *_ssl = nullptr;
    bool _dane = false;
};

} // namespace Norvander::OpenSSL
