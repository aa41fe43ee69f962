/*
 * Supplies the fallbacks for states that take no data: the single-block calls accept nothing and
 * return 0. The vector forms go through those virtual calls, so a derived class that overrides
 * just the single-block form still gets its vector form from here.
 */
#include "network/tcpwatcher.h"

namespace Norvander::Network
{

size_t TcpWatcher::write(const char *data, size_t size, bool buffered)
{
    (void)data;
    (void)size;
    (void)buffered;
    return 0;
}

size_t TcpWatcher::write(const iovec *vector, size_t count, bool buffered)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        size_t n = write(static_cast<const char *>(vector[i].iov_base), vector[i].iov_len, buffered);
        total += n;
        // Going on after a short write would send later bytes ahead of the missing ones.
        if (n < vector[i].iov_len) break;
    }
    return total;
}

size_t TcpWatcher::buffer(const char *data, size_t size)
{
    (void)data;
    (void)size;
    return 0;
}

size_t TcpWatcher::buffer(const iovec *vector, size_t count, size_t skip)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        size_t length = vector[i].iov_len;
        // With lengths 3 and 5 and skip 4, the first element lowers skip to 1 and the second is
        // buffered from offset 1, 4 bytes long.
        if (skip >= length)
        {
            skip -= length;
            continue;
        }
        total += buffer(static_cast<const char *>(vector[i].iov_base) + skip, length - skip);
        skip = 0;
    }
    return total;
}

} // namespace Norvander::Network
