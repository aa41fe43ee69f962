#pragma once
/*
 * A raw SMTP client of the end-to-end cases: one connection to the running program's SMTP port 2525 from a source
 * address of its own, speaking the protocol line by line so that a case checks each reply, and STARTTLS through
 * OpenSSL.
 */
#include <openssl/ssl.h>

#include <string>

namespace E2e
{

class SmtpClient
{
public:
    explicit SmtpClient(const std::string &source = "127.0.0.1");
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;
    ~SmtpClient();

    bool connected() const { return _fd >= 0; }

    void send(const std::string &data);

    /// One whole reply, its lines joined by "\n" without CR LF; what came before the end when the server closed
    /// or `seconds` passed.
    std::string reply(double seconds = 20);

    std::string command(const std::string &line, double seconds = 20);

    /// Whether the server closed the connection within `seconds`.
    bool closed(double seconds = 10);

    /// The TLS handshake after a 220 to STARTTLS.
    bool handshake();

private:
    /// Reads what is there within `milliseconds`; false at the end of the stream or without input in time.
    bool fill(int milliseconds);

    int _fd = -1;
    SSL_CTX *_context = nullptr;
    SSL *_ssl = nullptr;
    std::string _buffer;
    bool _eof = false;
};

} // namespace E2e
