#pragma once
// Free loopback ports for the private broker, shared by the transport tests and benchmark.
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace AmqpTransportTest
{

/// Ports below the ephemeral range, so that no outgoing connection of a neighbour takes one of them
/// between this choice and the broker's bind; all held bound at once, so that no two are the same.
inline std::vector<int> freePorts(int count)
{
    static std::mt19937 random{std::random_device()()};
    std::vector<int> fds, ports;
    while (int(ports.size()) < count)
    {
        int port = std::uniform_int_distribution<int>(20000, 32000)(random);
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        {
            ::close(fd);
            continue;
        }
        fds.push_back(fd);
        ports.push_back(port);
    }
    for (int fd : fds)
        ::close(fd);
    return ports;
}

} // namespace AmqpTransportTest
