#pragma once
/*
 * TLS for the rest of the system: contexts (this file), connections bound to a
 * socket, optionally with DANE (connection.h), the negotiated cipher and its
 * strength verdict (sslcipher.h, sslcipherlist.h), and peer certificates with
 * host-name patterns (certificate.h, pattern.h). Each class owns exactly one
 * OpenSSL object and frees it; all OpenSSL calls go through the wrappers.
 *
 * A context is set up completely by the thread that makes it, before any
 * connection is made from it; afterwards threads only make connections from it.
 * A connection belongs to the thread of its socket's loop and does no I/O: the
 * socket drives the handshake, reads and writes through its SSL handle.
 *
 * Client contexts do not verify the peer: a handshake completes whatever the
 * peer shows, as opportunistic SMTP needs. A caller that must trust its peer
 * (logins over LDAP or HTTP) judges it after the handshake with
 * Certificate::secure(host, 0), which requires the verification result to be
 * OK and the certificate to be valid for the host name.
 */
#include "openssl/openssl.h"

#include <string>

namespace Norvander::OpenSSL
{

class SslContext
{
public:
    enum class Mode : int
    {
        server = 0, ///< server method, no CA paths
        dane = 1,   ///< client method, the system's CA paths, DANE enabled
        client = 2, ///< client method, the system's CA paths
    };

    /// SSL 3.0 off; with no library context (SSL_CTX_new failing) the object holds none.
    explicit SslContext(Mode mode);
    explicit SslContext(bool client) : SslContext(client ? Mode::client : Mode::server) {}
    /**
     * A server context with a PEM certificate chain and a PEM private key. A file
     * that cannot be read is not an error here: check_private_key() reports it.
     */
    SslContext(const char *certificate, const char *key);
    /// A server context limited to the versions min to max (0: open); throws std::runtime_error for a version the
    /// library refuses.
    SslContext(int min, int max);
    SslContext(const SslContext &) = delete;
    SslContext &operator=(const SslContext &) = delete;
    virtual ~SslContext();

    /// No effect on a library without security levels.
    void set_security_level(int level);
    /// Whether the loaded key belongs to the loaded certificate; false without either.
    bool check_private_key() const;
    /// TLS 1.2 and older suites; 0 when nothing was selected (the previous list stays).
    int set_cipher_list(const char *ciphers);
    /**
     * The first element of a cipher string that selects no cipher of the
     * library (an unknown name among known ones, which set_cipher_list passes
     * over in silence), or the whole string when it selects nothing; empty
     * when OpenSSL takes all of it. Exclusions ("!", "-") are not judged: one
     * of what the library lacks leaves the list as it was meant.
     */
    static std::string refusedCiphers(const char *ciphers);
    /// TLS 1.3 suites; 0 on a library without them.
    int set_ciphersuites(const char *suites);
    int set_CAfile(const char *file);
    int set_CAdir(const char *directory);

    /// Null when the library made no context.
    SSL_CTX *context() const { return _context; }
    bool client() const { return _client; }

private:
    void configure(Mode mode);

    SSL_CTX *_context = nullptr;
    bool _client = false;
};

} // namespace Norvander::OpenSSL
