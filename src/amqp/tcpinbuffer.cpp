#include "amqp/tcpinbuffer.h"
#include "amqp/openssl.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace AMQP
{

TcpInBuffer::TcpInBuffer(std::size_t capacity)
    : ByteBuffer(static_cast<char *>(std::malloc(capacity)), 0), _capacity(capacity)
{
    if (_data == nullptr) throw std::bad_alloc();
}

TcpInBuffer::TcpInBuffer(TcpInBuffer &&that) noexcept
    : ByteBuffer(std::move(that)), _capacity(std::exchange(that._capacity, 0))
{
}

TcpInBuffer &TcpInBuffer::operator=(TcpInBuffer &&that) noexcept
{
    if (this == &that) return *this;
    std::free(block());
    ByteBuffer::operator=(std::move(that));
    _capacity = std::exchange(that._capacity, 0);
    return *this;
}

TcpInBuffer::~TcpInBuffer()
{
    std::free(block());
}

bool TcpInBuffer::reserve(std::size_t size)
{
    // a broker that negotiated no frame limit may send frames beyond the first capacity: grow to them
    if (size <= _capacity) return true;
    reallocate(size);
    return _capacity >= size;
}

ssize_t TcpInBuffer::receivefrom(int fd, uint32_t expected)
{
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) < 0) return -1;
    // 0 still reads one octet, so that the end of the stream is seen
    uint32_t readable = std::max<uint32_t>(uint32_t(available), 1);
    uint32_t wanted = std::min<uint32_t>(expected - uint32_t(_size), readable);
    if (!reserve(_size + wanted)) return -1;
    ssize_t result = ::read(fd, block() + _size, wanted);
    if (result > 0) _size += size_t(result);
    return result;
}

int TcpInBuffer::receivefrom(SSL *ssl, uint32_t expected)
{
    uint32_t wanted = expected - uint32_t(_size);
    if (!reserve(_size + wanted)) return -1;
    int result = OpenSSL::SSL_read(ssl, block() + _size, int(wanted));
    if (result > 0) _size += size_t(result);
    return result;
}

void TcpInBuffer::shrink(std::size_t size)
{
    if (size >= _size)
    {
        _size = 0;
        return;
    }
    std::memmove(block(), _data + size, _size - size);
    _size -= size;
}

void TcpInBuffer::reallocate(std::size_t size)
{
    if (size < _size) return;
    void *grown = std::realloc(block(), size);
    if (grown == nullptr) return;
    _data = static_cast<char *>(grown);
    _capacity = size;
}

} // namespace AMQP
