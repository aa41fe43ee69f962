#pragma once
// The TLS peers of the tests: certificates made once per test binary by
// makecertificates.sh, the openssl tool's s_server and s_client as child
// processes on 127.0.0.1 with ephemeral ports, and a handshake driven over a
// plain non-blocking socket.
#include "openssl/openssl.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TlsPeers
{

/// The directory of the test certificates; made on first use, removed at exit.
inline const Peers::TempDir &certificates()
{
    static const auto made = []
    {
        auto dir = std::make_unique<Peers::TempDir>();
        Peers::run("bash " KESTROM_SOURCE_DIR "/tests/openssl/makecertificates.sh " + dir->path.string());
        return dir;
    }();
    return *made;
}

inline std::string file(const std::string &name)
{
    return certificates() / name;
}

/// A child process with its standard input held open and its output in a file; killed by pid at the end.
class Child
{
public:
    explicit Child(const std::vector<std::string> &arguments) : _output(_dir / "output")
    {
        int input[2];
        if (pipe(input) != 0) throw std::runtime_error("pipe");
        _pid = fork();
        if (_pid < 0) throw std::runtime_error("fork");
        if (_pid == 0)
        {
            // A test process that dies leaves no peer behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(input[0], 0);
            const int out = open(_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            close(input[0]);
            close(input[1]);
            std::vector<char *> argv;
            for (const auto &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        _input = input[1];
    }
    Child(const Child &) = delete;
    ~Child()
    {
        close(_input);
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }

    std::string output() const { return Peers::read(_output); }

    /// Waits up to ten seconds for the text in the output.
    bool await(const std::string &text) const
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    Peers::TempDir _dir;
    std::string _output;
    pid_t _pid = -1;
    int _input = -1;
};

/// `openssl s_server` on 127.0.0.1 and an ephemeral port, with the extra arguments.
class Server : public Child
{
public:
    explicit Server(std::vector<std::string> extra = {}) : Child(arguments(std::move(extra)))
    {
        if (!await("ACCEPT 127.0.0.1:")) throw std::runtime_error("s_server did not start:\n" + output());
        const std::string text = output();
        const size_t at = text.find("ACCEPT 127.0.0.1:") + 17;
        port = std::stoi(text.substr(at));
    }

    int port = 0;

private:
    static std::vector<std::string> arguments(std::vector<std::string> extra)
    {
        std::vector<std::string> all = {"openssl", "s_server",         "-accept", "127.0.0.1:0",
                                        "-cert",   file("server.pem"), "-key",    file("server.key")};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
};

inline void nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

/// A non-blocking TCP socket connected to 127.0.0.1:port; closed with the object.
class Socket
{
public:
    explicit Socket(int port) : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
        nonblocking(fd);
    }
    explicit Socket(int descriptor, bool) : fd(descriptor) { nonblocking(fd); }
    Socket(const Socket &) = delete;
    ~Socket() { close(fd); }

    int fd;
};

/// A listening socket on 127.0.0.1 and an ephemeral port.
class Listener
{
public:
    Listener() : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 16) != 0)
            throw std::runtime_error("listen");
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    Listener(const Listener &) = delete;
    ~Listener() { close(fd); }

    /// The next connection, waiting up to ten seconds; -1 when none came.
    int accept() const
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1) return -1;
        return ::accept(fd, nullptr, nullptr);
    }

    int fd;
    int port = 0;
};

/// Runs the handshake over the non-blocking socket; true when it completed, false when it failed or took over ten
/// seconds.
inline bool handshake(SSL *ssl, int fd)
{
    namespace OpenSSL = Norvander::OpenSSL;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        OpenSSL::ERR_clear_error();
        const int result = OpenSSL::SSL_do_handshake(ssl);
        if (result == 1) return true;
        const int error = OpenSSL::SSL_get_error(ssl, result);
        short events;
        if (error == 2) // SSL_ERROR_WANT_READ
            events = POLLIN;
        else if (error == 3) // SSL_ERROR_WANT_WRITE
            events = POLLOUT;
        else
            return false;
        pollfd entry{fd, events, 0};
        poll(&entry, 1, 100);
    }
    return false;
}

} // namespace TlsPeers
