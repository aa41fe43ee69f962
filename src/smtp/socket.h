#pragma once
#include "foundation/filter/filter.h"

#include <cstdint>
#include <string>

namespace Norvander::Network
{
class TcpSocket;
}

namespace Web
{
class Spies;
}

namespace Smtp
{

/**
 * The end of the chain that writes a message's data: small pieces (under the
 * threshold) are collected and written together, larger ones go to the socket
 * as they are, after what was collected, so a large body is not copied once
 * more. What is collected is written by flush() and by the destructor. Lives
 * on the stack of one write, on the socket's thread, and collects into the
 * connection's buffer, which keeps its room for the next message. With spies
 * that asked for message contents it also keeps a copy, which goes to them at
 * the end.
 */
class Socket : public Norvander::Filter::Result
{
public:
    static constexpr size_t threshold = 4096;

    /// `buffer` is the connection's, empty between writes; it must outlive the write.
    Socket(Norvander::Network::TcpSocket *socket, std::string &buffer, Web::Spies *spies = nullptr);
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() override;

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override;
    size_t flush() override;

    /// Every byte handed in, written or still collected.
    uint64_t bytes() const { return _bytes; }

private:
    Norvander::Network::TcpSocket *_socket;
    std::string &_buffer;
    uint64_t _bytes = 0;
    /// Null unless a spy wants the contents.
    Web::Spies *_spies = nullptr;
    std::string _copy;
};

} // namespace Smtp
