#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <sys/types.h>

struct iovec;
typedef struct ssl_st SSL;

namespace AMQP
{

/// Octets waiting for the socket: private copies in blocks, the first one partly sent.
class TcpOutBuffer
{
    std::deque<std::string> _blocks;
    std::size_t _offset = 0;
    std::size_t _size = 0;

public:
    TcpOutBuffer() = default;
    TcpOutBuffer(const TcpOutBuffer &) = delete;
    TcpOutBuffer &operator=(const TcpOutBuffer &) = delete;
    TcpOutBuffer(TcpOutBuffer &&that) noexcept;
    TcpOutBuffer &operator=(TcpOutBuffer &&that) noexcept;

    std::size_t size() const { return _size; }
    explicit operator bool() const { return _size > 0; }

    void add(const char *data, std::size_t size);
    void shrink(std::size_t size);
    /// Describes at most `max` blocks, the first from its offset; returns how many.
    std::size_t fill(struct iovec *vector, std::size_t max) const;
    /// Octets sent, or the failed call's result when nothing could be sent.
    ssize_t sendto(int fd);
    /// Writes the first block; the SSL_write result.
    int sendto(SSL *ssl);
};

} // namespace AMQP
