#pragma once
#include "amqp/bytebuffer.h"
#include <cstdint>
#include <sys/types.h>

typedef struct ssl_st SSL;

namespace AMQP
{

/**
 * The receive buffer that the connection parses in place. Over TLS a read never takes more than the
 * connection expects, so the buffer holds at most one frame; over plain TCP it takes what the socket
 * holds, and `shrink` moves the partial frame that a parse leaves to the front.
 */
class TcpInBuffer : public ByteBuffer
{
    std::size_t _capacity;
    // whether the last read filled the buffer, so that the socket may hold more
    uint32_t _readable = 0;

    char *block() { return const_cast<char *>(_data); }
    bool reserve(std::size_t size);

public:
    explicit TcpInBuffer(std::size_t capacity);
    TcpInBuffer(const TcpInBuffer &) = delete;
    TcpInBuffer &operator=(const TcpInBuffer &) = delete;
    TcpInBuffer(TcpInBuffer &&that) noexcept;
    TcpInBuffer &operator=(TcpInBuffer &&that) noexcept;
    ~TcpInBuffer() override;

    std::size_t capacity() const { return _capacity; }
    /// Whether the socket may hold more octets (the last read filled the buffer).
    bool more() const { return _readable > 0; }
    /// The read result; the buffer first grows to hold at least `expected` octets.
    ssize_t receivefrom(int fd, uint32_t expected);
    /// The SSL_read result, same discipline.
    int receivefrom(SSL *ssl, uint32_t expected);
    void shrink(std::size_t size);
    void reallocate(std::size_t size);
};

} // namespace AMQP
