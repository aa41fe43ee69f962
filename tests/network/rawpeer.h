#pragma once
// A blocking loopback peer whose bytes the test writes by hand (scripted proxies).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Testing
{

class RawPeer
{
public:
    explicit RawPeer(const char *address = "127.0.0.1", uint16_t at = 0)
    {
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(at);
        inet_pton(AF_INET, address, &in.sin_addr);
        if (bind(_listener, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0 || listen(_listener, 8) != 0)
            throw std::runtime_error("cannot listen on the test address");
        socklen_t length = sizeof in;
        getsockname(_listener, reinterpret_cast<sockaddr *>(&in), &length);
        port = ntohs(in.sin_port);
    }
    ~RawPeer()
    {
        if (fd >= 0) close(fd);
        close(_listener);
    }
    /// Waits at most `seconds` for one connection.
    bool accept(double seconds = 5.0)
    {
        pollfd p{_listener, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return false;
        fd = ::accept(_listener, nullptr, nullptr);
        return fd >= 0;
    }
    /// Reads exactly `size` bytes (or less at the end of the stream), waiting at most 5 seconds.
    std::string read(size_t size)
    {
        std::string text;
        while (text.size() < size)
        {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) break;
            char chunk[4096];
            ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, size - text.size()));
            if (n <= 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        return text;
    }
    void send(const std::string &bytes) { (void)::write(fd, bytes.data(), bytes.size()); }

    uint16_t port = 0;
    int fd = -1;

private:
    int _listener;
};

} // namespace Testing
