/*
 * Runs one blocking socket, in plain text until handshake() sets _ssl and through OpenSSL from
 * then on. Input comes in through fill(), which appends it to _buffer; reply() cuts lines from
 * there, and closed() reads on only to find the end of the stream.
 */
#include "e2e/smtpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace E2e
{

SmtpClient::SmtpClient(const std::string &source)
{
    _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(2525);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // Binding comes before connecting, so that the server sees `source` as the peer; the local
    // port stays 0 and the kernel picks one.
    if (bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        connect(_fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0)
    {
        ::close(_fd);
        _fd = -1;
    }
}

SmtpClient::~SmtpClient()
{
    if (_ssl != nullptr) SSL_free(_ssl);
    if (_context != nullptr) SSL_CTX_free(_context);
    // SSL_set_fd leaves the descriptor with its caller, so SSL_free has not closed it.
    if (_fd >= 0) ::close(_fd);
}

void SmtpClient::send(const std::string &data)
{
    for (size_t sent = 0; sent < data.size();)
    {
        const long done = _ssl != nullptr ? SSL_write(_ssl, data.data() + sent, int(data.size() - sent))
                                          : ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) return;
        sent += size_t(done);
    }
}

std::string SmtpClient::reply(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string result;
    for (;;)
    {
        size_t end;
        // Lines already buffered are used up before the deadline is looked at.
        while ((end = _buffer.find("\r\n")) != std::string::npos)
        {
            const std::string line = _buffer.substr(0, end);
            _buffer.erase(0, end + 2);
            result += (result.empty() ? "" : "\n") + line;
            // "250-SIZE" has '-' at index 3 and goes on; "250 OK", or a line under four
            // characters, ends the reply.
            if (line.size() < 4 || line[3] != '-') return result;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(int(left.count()))) return result;
    }
}

std::string SmtpClient::command(const std::string &line, double seconds)
{
    send(line + "\r\n");
    return reply(seconds);
}

bool SmtpClient::closed(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // fill() also fails on a timeout; _eof tells the two apart.
        if (!fill(int(left.count()))) return _eof;
    }
}

bool SmtpClient::handshake()
{
    _context = SSL_CTX_new(TLS_client_method());
    _ssl = SSL_new(_context);
    SSL_set_fd(_ssl, _fd);
    return SSL_connect(_ssl) == 1;
}

bool SmtpClient::fill(int milliseconds)
{
    // Bytes OpenSSL has already decrypted no longer make the socket readable, so poll() could time
    // out with data at hand.
    if (_ssl == nullptr || SSL_pending(_ssl) == 0)
    {
        pollfd wanted{_fd, POLLIN, 0};
        if (poll(&wanted, 1, milliseconds) <= 0) return false;
    }
    char chunk[65536];
    const long got = _ssl != nullptr ? SSL_read(_ssl, chunk, sizeof chunk) : ::recv(_fd, chunk, sizeof chunk, 0);
    // An orderly close (0) and a read error (negative) both count as the end.
    if (got <= 0)
    {
        _eof = true;
        return false;
    }
    _buffer.append(chunk, size_t(got));
    return true;
}

} // namespace E2e
