#include "amqp/tcpinbuffer.h"
#include "amqp/openssl.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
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
    : ByteBuffer(static_cast<ByteBuffer &&>(that)), _capacity(std::exchange(that._capacity, 0)),
      _readable(std::exchange(that._readable, 0))
{
}

TcpInBuffer &TcpInBuffer::operator=(TcpInBuffer &&that) noexcept
{
    if (this == &that) return *this;
    std::free(block());
    _capacity = std::exchange(that._capacity, 0);
    _readable = std::exchange(that._readable, 0);
    ByteBuffer::operator=(static_cast<ByteBuffer &&>(that));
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
    // Plain TCP reads whatever the socket holds, up to the capacity: the connection parses every complete
    // frame of it and leaves the partial one at the front, so a burst of small frames costs one read
    // instead of two per frame.
    if (!reserve(std::max<std::size_t>(expected, _size + 1))) return -1;
    std::size_t room = _capacity - _size;
    ssize_t result = ::read(fd, block() + _size, room);
    if (result > 0)
    {
        _size += size_t(result);
        _readable = size_t(result) == room ? 1 : 0;
    }
    else
        _readable = 0;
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
