/*
 * Queues outgoing octets as copied blocks and drains them into a plain socket or a TLS session.
 * New data goes in at the back; both send paths write from the front and then drop what was
 * accepted through the same shrink step. The offset counts the octets of the front block that are
 * already gone, and the size counts what is still unsent over all blocks.
 */
#include "amqp/tcpoutbuffer.h"
#include "amqp/openssl.h"
#include <sys/socket.h>
#include <sys/uio.h>
#include <utility>

namespace AMQP
{

namespace
{
/// The largest block that small frames are joined into: one TLS record's worth.
constexpr std::size_t joined = 16384;
} // namespace

TcpOutBuffer::TcpOutBuffer(TcpOutBuffer &&that) noexcept
    : _blocks(std::move(that._blocks)), _offset(std::exchange(that._offset, 0)), _size(std::exchange(that._size, 0))
{
}

TcpOutBuffer &TcpOutBuffer::operator=(TcpOutBuffer &&that) noexcept
{
    _blocks = std::move(that._blocks);
    _offset = std::exchange(that._offset, 0);
    _size = std::exchange(that._size, 0);
    return *this;
}

void TcpOutBuffer::add(const char *data, std::size_t size)
{
    if (size == 0) return;
    // small frames join the last block, so that a turn's worth of them costs one allocation, not one each
    if (!_blocks.empty() && _blocks.back().size() + size <= joined)
        _blocks.back().append(data, size);
    else
        _blocks.emplace_back(data, size);
    _size += size;
}

void TcpOutBuffer::shrink(std::size_t size)
{
    // Taking the whole queue here, even for a size beyond it, keeps the loop below from running
    // out of blocks.
    if (size >= _size)
    {
        _blocks.clear();
        _offset = 0;
        _size = 0;
        return;
    }
    _size -= size;
    while (size > 0)
    {
        // With blocks of 10 and 20 octets and an offset of 4, shrinking by 11 drops the first
        // block for its remaining 6 and leaves an offset of 5 in the second.
        std::size_t rest = _blocks.front().size() - _offset;
        if (size < rest)
        {
            _offset += size;
            return;
        }
        size -= rest;
        _offset = 0;
        _blocks.pop_front();
    }
}

std::size_t TcpOutBuffer::fill(struct iovec *vector, std::size_t max) const
{
    std::size_t count = 0;
    for (auto block = _blocks.begin(); block != _blocks.end() && count < max; ++block, ++count)
    {
        std::size_t skip = count == 0 ? _offset : 0;
        vector[count].iov_base = const_cast<char *>(block->data() + skip);
        vector[count].iov_len = block->size() - skip;
    }
    return count;
}

ssize_t TcpOutBuffer::sendto(int fd)
{
    ssize_t total = 0;
    while (_size > 0)
    {
        struct iovec vector[64];
        struct msghdr header = {};
        header.msg_iov = vector;
        header.msg_iovlen = fill(vector, 64);
        ssize_t result = ::sendmsg(fd, &header, MSG_NOSIGNAL);
        // A failure after some progress returns the progress; the unsent rest stays queued.
        if (result <= 0) return total > 0 ? total : result;
        shrink(size_t(result));
        total += result;
    }
    return total;
}

int TcpOutBuffer::sendto(SSL *ssl)
{
    if (_size == 0) return 0;
    const std::string &block = _blocks.front();
    // SSL_get_error also looks at the thread's error queue, so a stale entry could make this
    // write's result look like a failure.
    OpenSSL::ERR_clear_error();
    int result = OpenSSL::SSL_write(ssl, block.data() + _offset, int(block.size() - _offset));
    if (result > 0) shrink(size_t(result));
    return result;
}

} // namespace AMQP
