#pragma once
// What the TLS server-session tests share: a self-signed certificate with a pool serving both ports, swaks
// transcripts, and a raw client on the implicit-TLS port.
#include "../foundation/toolbox/tempdir.h"
#include "fixtures/command.h"
#include "smtp/receiversession.h"

#include <openssl/ssl.h>

#include <fcntl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ReceiverTest
{

/// A self-signed certificate and its key, and a session pool that serves both ports with them.
class Tls
{
public:
    explicit Tls(std::vector<std::string> options = {})
    {
        Fixtures::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                      "-subj /CN=mx.kestrom.test -keyout " +
                      dir.path("key.pem") + " -out " + dir.path("cert.pem") + " 2>&1");
        options.insert(options.end(),
                       {"--smtp-range=127.0.0.0/8", "--smtp-secure-port=10259",
                        "--smtp-certificate=" + dir.path("cert.pem"), "--smtp-privatekey=" + dir.path("key.pem")});
        session = std::make_unique<Session>(options);
    }

    TempDir dir;
    std::unique_ptr<Session> session;
};

/// The server's lines of a swaks transcript ("<-" and "<~" lines, "*" marking an error reply), without the markers.
inline std::string replies(const std::string &transcript)
{
    std::string result;
    size_t at = 0;
    while (at < transcript.size())
    {
        size_t end = transcript.find('\n', at);
        if (end == std::string::npos) end = transcript.size();
        const std::string line = transcript.substr(at, end - at);
        if (line.size() > 3 && line[0] == '<' && (line[1] == '-' || line[1] == '~') &&
            (line[2] == ' ' || line[2] == '*'))
            result += line.substr(4) + "\n";
        at = end + 1;
    }
    return result;
}

/// Reads one reply line over TLS; empty when none came within the time.
inline std::string tlsLine(SSL *ssl, int fd, int milliseconds)
{
    std::string line;
    while (!line.ends_with("\n"))
    {
        char c;
        int got = SSL_read(ssl, &c, 1);
        if (got <= 0)
        {
            if (SSL_get_error(ssl, got) != SSL_ERROR_WANT_READ) return line;
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, milliseconds) != 1) return line;
            continue;
        }
        line.push_back(c);
    }
    return line;
}

/// A raw client on the implicit-TLS port 10259, handshake done.
class TlsClient
{
public:
    TlsClient() : _context(SSL_CTX_new(TLS_client_method())), _ssl(SSL_new(_context))
    {
        SSL_set_fd(_ssl, _plain.fd());
        handshaken = _plain.connected && SSL_connect(_ssl) == 1;
        // session tickets come after the handshake: reads must not block on a record that holds no reply
        fcntl(_plain.fd(), F_SETFL, fcntl(_plain.fd(), F_GETFL) | O_NONBLOCK);
    }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;
    ~TlsClient()
    {
        SSL_shutdown(_ssl);
        SSL_free(_ssl);
        SSL_CTX_free(_context);
    }

    void send(const std::string &text) { SSL_write(_ssl, text.data(), static_cast<int>(text.size())); }
    /// The next `lines` reply lines, each within `milliseconds`.
    std::string read(size_t lines = 1, int milliseconds = 5000)
    {
        std::string result;
        for (size_t i = 0; i < lines; ++i)
            result += tlsLine(_ssl, _plain.fd(), milliseconds);
        return result;
    }

    bool handshaken = false;

private:
    Client _plain{nullptr, address, 10259};
    SSL_CTX *_context;
    SSL *_ssl;
};

} // namespace ReceiverTest
