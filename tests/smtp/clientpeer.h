#pragma once
// A scripted raw SMTP peer on a fixed loopback address: one connection per run, a list of steps on its own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace SmtpTest
{

class RawPeer
{
public:
    /// "<text" sends the text as it is; ">" reads one line into `received`; "#n" reads n bytes (kept as one
    /// line); "!" records "UNEXPECTED" when the client writes within 150 ms; "|" closes; "." waits until the
    /// client closes; "~" does too, and keeps what came as one entry when it opens with a TLS handshake record,
    /// since the random bytes of a ClientHello split at LF can look like short lines of text. A read that gets
    /// nothing for five seconds ends the script.
    RawPeer(const char *address, uint16_t port, std::vector<std::string> script) : _script(std::move(script))
    {
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address, &where.sin_addr);
        if (bind(_listener, reinterpret_cast<sockaddr *>(&where), sizeof(where)) != 0 || listen(_listener, 4) != 0)
            throw std::runtime_error("the raw peer cannot listen");
        _thread = std::thread([this] { run(); });
    }
    ~RawPeer()
    {
        if (_thread.joinable()) _thread.join();
        ::close(_listener);
    }

    /// After the client's session ended.
    const std::vector<std::string> &received()
    {
        if (_thread.joinable()) _thread.join();
        return _received;
    }

private:
    bool readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 5000) == 1;
    }
    void run()
    {
        if (!readable(_listener)) return;
        int fd = accept(_listener, nullptr, nullptr);
        std::string pending;
        for (const auto &step : _script)
        {
            if (step[0] == '<')
            {
                if (::send(fd, step.data() + 1, step.size() - 1, MSG_NOSIGNAL) < 0) break;
            }
            else if (step[0] == '>')
            {
                while (pending.find('\n') == std::string::npos)
                {
                    char buffer[4096];
                    if (!readable(fd)) goto done;
                    ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
                    if (got <= 0) goto done;
                    pending.append(buffer, static_cast<size_t>(got));
                }
                size_t end = pending.find('\n');
                _received.push_back(pending.substr(0, end > 0 && pending[end - 1] == '\r' ? end - 1 : end));
                pending.erase(0, end + 1);
            }
            else if (step[0] == '#')
            {
                size_t want = std::stoul(step.substr(1));
                while (pending.size() < want)
                {
                    char buffer[4096];
                    if (!readable(fd)) goto done;
                    ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
                    if (got <= 0) goto done;
                    pending.append(buffer, static_cast<size_t>(got));
                }
                _received.push_back(pending.substr(0, want));
                pending.erase(0, want);
            }
            else if (step[0] == '!')
            {
                pollfd p{fd, POLLIN, 0};
                if (!pending.empty() || poll(&p, 1, 150) == 1) _received.push_back("UNEXPECTED");
            }
            else if (step[0] == '|')
            {
                ::close(fd);
                return;
            }
            else if (step[0] == '.' || step[0] == '~')
            {
                char buffer[4096];
                ssize_t got;
                while (readable(fd) && (got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
                    pending.append(buffer, static_cast<size_t>(got));
                if (step[0] == '~' && pending.size() >= 2 && pending[0] == '\x16' && pending[1] == '\x03')
                {
                    _received.push_back(std::move(pending));
                    pending.clear();
                }
            }
        }
    done:
        // Whatever the client still wrote counts as received too (QUIT after the last scripted read).
        {
            char buffer[4096];
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, 200) == 1)
            {
                ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                pending.append(buffer, static_cast<size_t>(got));
            }
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos)
            {
                _received.push_back(pending.substr(0, end > 0 && pending[end - 1] == '\r' ? end - 1 : end));
                pending.erase(0, end + 1);
            }
        }
        ::close(fd);
    }

    std::vector<std::string> _script;
    std::vector<std::string> _received;
    int _listener;
    std::thread _thread;
};

} // namespace SmtpTest
