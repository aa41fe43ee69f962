#pragma once
#include "amqp/bytebuffer.h"
#include <cstdint>
#include <sys/types.h>

typedef struct ssl_st SSL;

namespace AMQP
{

/**
 * The receive buffer that the connection parses in place. Reads never take more than the connection
 * expects, so it holds at most one frame and a parse consumes all of it or nothing.
 */
class TcpInBuffer : public ByteBuffer
{
    std::size_t _capacity;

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
    /// The read result; at most `expected` octets are held afterwards.
    ssize_t receivefrom(int fd, uint32_t expected);
    /// The SSL_read result, same discipline.
    int receivefrom(SSL *ssl, uint32_t expected);
    void shrink(std::size_t size);
    void reallocate(std::size_t size);
};

} // namespace AMQP
