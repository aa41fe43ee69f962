// libFuzzer target over the PROXY v2 header a relay sends ahead of a connection:
// read from a socket the way the server reads it after accept, and parsed from
// bytes already received. Malformed input may only throw std::runtime_error.
#include "network/proxyheader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using Norvander::Network::ProxyHeader;

namespace
{

// Everything the session takes from a header it accepted.
void use(const ProxyHeader &header)
{
    (void)header.source();
    (void)header.destination();
    (void)header.sourcePort();
    (void)header.destinationPort();
    (void)header.secure();
    if (header.size() > ProxyHeader::fixedSize + ProxyHeader::maximumBlock) abort();
}

void fromSocket(const uint8_t *data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) abort();
    // the peer's bytes all sit in the socket before reading starts, then the peer hangs up: no wait reaches the timeout
    size_t sent = 0;
    while (sent < size)
    {
        ssize_t n = write(pair[1], data + sent, size - sent);
        if (n <= 0) abort();
        sent += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    try
    {
        ProxyHeader header(pair[0], 1.0);
        use(header);
        // what was read of the TLVs matches what the header announced
        if (header.tlvs().size() + ProxyHeader::blockSize(header.family()) != header.length()) abort();
    }
    catch (const std::runtime_error &)
    {
    }
    close(pair[0]);
    close(pair[1]);
}

void fromBytes(const uint8_t *data, size_t size)
{
    if (size < ProxyHeader::fixedSize) return;
    size_t whole = ProxyHeader::expected(data);
    for (size_t length : {whole, size})
    {
        if (length == 0 || length > size) continue;
        try
        {
            use(ProxyHeader(data, length));
        }
        catch (const std::runtime_error &)
        {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // a socket pair's buffer takes at least this much without a reader
    if (size > 100000) return 0;
    fromSocket(data, size);
    fromBytes(data, size);
    return 0;
}
