/*
 * Reads, parses, builds and queries PROXY protocol version 2 headers, keeping the wire bytes
 * themselves as the state. The fixed 16 bytes and the address block sit in one array; what the
 * announced length adds beyond the block goes to a separate vector. The accessors decode from
 * these on each call. The reading constructors go through a timed reader that spends one deadline
 * on the fixed part, the block and the TLVs together, while an event-driven caller can size the
 * header with expected() and then parse the collected bytes.
 */
#include "network/proxyheader.h"

#include "network/peeraddress.h"
#include "network/tcpsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::Network
{

namespace
{

const unsigned char signature[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

std::runtime_error systemError(int error)
{
    return std::runtime_error(std::strerror(error));
}

/// A descriptor and its status flags.
class SocketFlags
{
public:
    explicit SocketFlags(int descriptor) : _descriptor(descriptor), _flags(fcntl(descriptor, F_GETFL))
    {
        // Throwing here means the derived destructor never runs, so invalid flags are never
        // written back.
        if (_flags < 0) throw systemError(errno);
    }
    virtual ~SocketFlags() = default;

protected:
    int _descriptor;
    int _flags;
};

/// Switches O_NONBLOCK on for the read and restores the flags the descriptor had.
class TempSocketFlags : public SocketFlags
{
public:
    explicit TempSocketFlags(int descriptor) : SocketFlags(descriptor)
    {
        // Poll can report data that a read then doesn't find; without O_NONBLOCK that read could
        // block past the deadline. A descriptor that is already non-blocking is left alone here
        // and in the destructor.
        if (!(_flags & O_NONBLOCK)) fcntl(_descriptor, F_SETFL, _flags | O_NONBLOCK);
    }
    ~TempSocketFlags() override
    {
        if (!(_flags & O_NONBLOCK)) fcntl(_descriptor, F_SETFL, _flags);
    }
};

long long wallMilliseconds(bool forDeadline)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    {
        if (forDeadline) throw std::runtime_error("failed to retrieve time");
        throw systemError(errno);
    }
    // For example, 5 s and 250000000 ns give 5250.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Reads exact byte counts against one deadline for the whole header.
class TimedSocket
{
public:
    enum Result
    {
        complete,
        timedout,
        ended,
        failed
    };

    // Members are built in declaration order, so the flags are switched before the clock is read;
    // if that throws, the flags member is destroyed and restores them. A timeout of 2.5 sets the
    // deadline 2500 ms ahead.
    TimedSocket(int descriptor, double timeout)
        : _flags(descriptor), _deadline(wallMilliseconds(true) + static_cast<long long>(timeout * 1000))
    {
        _poll.fd = descriptor;
        _poll.events = POLLIN;
    }

    /// Fills `size` bytes; `error` holds errno for `failed`.
    Result read(unsigned char *target, size_t size, int &error)
    {
        size_t have = 0;
        while (have < size)
        {
            // Recomputed on each pass, so neither a signal nor a peer sending single bytes
            // restarts the wait.
            long long left = _deadline - wallMilliseconds(false);
            if (left <= 0) return timedout;
            _poll.revents = 0;
            int ready = poll(&_poll, 1, static_cast<int>(left));
            if (ready == 0) return timedout;
            if (ready < 0)
            {
                if (errno == EINTR) continue;
                throw systemError(errno);
            }
            ssize_t n = ::read(_poll.fd, target + have, size - have);
            // End of stream counts as ended even when some of the bytes have arrived.
            if (n == 0) return ended;
            if (n < 0)
            {
                if (errno == EAGAIN || errno == EINTR) continue;
                error = errno;
                return failed;
            }
            have += static_cast<size_t>(n);
        }
        return complete;
    }

private:
    TempSocketFlags _flags;
    pollfd _poll{};
    long long _deadline;
};

} // namespace

ProxyHeader::ProxyHeader(const TcpSocket *socket, double timeout) : ProxyHeader(socket->descriptor(), timeout) {}

ProxyHeader::ProxyHeader(int descriptor, double timeout)
{
    TimedSocket reader(descriptor, timeout);
    int error = 0;
    switch (reader.read(_header, fixedSize, error))
    {
    case TimedSocket::complete:
        break;
    case TimedSocket::timedout:
        throw systemError(ETIMEDOUT);
    case TimedSocket::ended:
        throw std::runtime_error("HAProxy header is not available");
    case TimedSocket::failed:
        throw systemError(error);
    }
    // Gives 12, 36 or 216 for families 1 to 3 and 0 otherwise, so the read below stays within the
    // array although the header hasn't been checked yet.
    size_t block = blockSize(family());
    if (family() >= 1 && family() <= 3)
    {
        switch (reader.read(_header + fixedSize, block, error))
        {
        case TimedSocket::complete:
            break;
        case TimedSocket::timedout:
            throw systemError(ETIMEDOUT);
        case TimedSocket::ended:
            throw std::runtime_error("HAProxy header was not available");
        case TimedSocket::failed:
            throw systemError(error);
        }
    }
    if (std::memcmp(_header, signature, sizeof signature) != 0 || version() != 2 || family() > 3 || transport() > 2 ||
        length() < block)
        throw std::runtime_error("HAProxy header is not correct");
    if (length() > block)
    {
        // The check above guarantees length() >= block, so the subtraction can't wrap. A length of
        // 20 with IPv4 leaves 20 - 12 = 8 bytes of TLVs.
        _tlvs.resize(length() - block);
        if (reader.read(_tlvs.data(), _tlvs.size(), error) != TimedSocket::complete)
            throw std::runtime_error("Haproxy value vector was malformed or incomplete");
    }
}

ProxyHeader::ProxyHeader(const unsigned char *data, size_t size)
{
    if (size < fixedSize) throw std::runtime_error("HAProxy header is not available");
    std::memcpy(_header, data, fixedSize);
    const size_t block = blockSize(family());
    // Must pass before the copies below: with length() >= block and size equal to 16 + length(),
    // both the block and the TLVs lie inside the given bytes.
    if (std::memcmp(_header, signature, sizeof signature) != 0 || version() != 2 || family() > 3 || transport() > 2 ||
        length() < block || size != fixedSize + length())
        throw std::runtime_error("HAProxy header is not correct");
    std::memcpy(_header + fixedSize, data + fixedSize, block);
    _tlvs.assign(data + fixedSize + block, data + size);
}

// Needs 16 readable bytes. Bytes 14 and 15 holding 0 and 12 give 16 + 12 = 28. Family and
// transport are left for the parsing constructor to check.
size_t ProxyHeader::expected(const unsigned char *fixed)
{
    if (std::memcmp(fixed, signature, sizeof signature) != 0 || (fixed[12] >> 4) != 2) return 0;
    return fixedSize + ((size_t(fixed[14]) << 8) | fixed[15]);
}

ProxyHeader::ProxyHeader(const DNS::Ip &source, uint16_t sourcePort, const DNS::Ip &destination,
                         uint16_t destinationPort)
{
    if (source.version() != destination.version()) throw std::runtime_error("ip version mismatch");
    if (source.version() != 4 && source.version() != 6) throw std::runtime_error("unsupported ip version");
    std::memcpy(_header, signature, sizeof signature);
    _header[12] = 0x21;
    size_t size = source.size();
    // The high half is the family and the low half the transport: IPv4 or IPv6, both with
    // transport 1.
    _header[13] = size == 4 ? 0x11 : 0x21;
    // Two addresses and two 2-byte ports: 2 * 4 + 4 = 12 for IPv4, 2 * 16 + 4 = 36 for IPv6.
    // Either fits in one byte, so byte 14 stays 0.
    size_t block = 2 * size + 4;
    _header[14] = 0;
    _header[15] = static_cast<unsigned char>(block);
    unsigned char *p = _header + fixedSize;
    std::memcpy(p, source.data(), size);
    std::memcpy(p + size, destination.data(), size);
    p[2 * size] = static_cast<unsigned char>(sourcePort >> 8);
    p[2 * size + 1] = static_cast<unsigned char>(sourcePort);
    p[2 * size + 2] = static_cast<unsigned char>(destinationPort >> 8);
    p[2 * size + 3] = static_cast<unsigned char>(destinationPort);
}

// An empty list matches no peer, so accept() then reads no header.
bool ProxyHeader::trusted(const std::vector<Dns::IpRange> &trusted, const DNS::Ip &peer)
{
    for (const auto &range : trusted)
        if (range.contains(peer)) return true;
    return false;
}

std::optional<ProxyHeader> ProxyHeader::accept(const TcpSocket *socket, const std::vector<Dns::IpRange> &ranges,
                                               double timeout)
{
    // The peer comes from the kernel and is checked before any byte is read, because the addresses
    // in a header are only what its sender claims.
    if (!trusted(ranges, PeerAddress(socket).address())) return std::nullopt;
    return ProxyHeader(socket, timeout);
}

uint16_t ProxyHeader::port(size_t offset) const
{
    // High byte first: 0x01 0xBB gives 443.
    return static_cast<uint16_t>((_header[offset] << 8) | _header[offset + 1]);
}

Dns::IpAddress ProxyHeader::source() const
{
    if (family() == 1) return DNS::Ip(*reinterpret_cast<const in_addr *>(_header + fixedSize));
    if (family() == 2) return DNS::Ip(*reinterpret_cast<const in6_addr *>(_header + fixedSize));
    return {};
}

Dns::IpAddress ProxyHeader::destination() const
{
    if (family() == 1) return DNS::Ip(*reinterpret_cast<const in_addr *>(_header + fixedSize + 4));
    if (family() == 2) return DNS::Ip(*reinterpret_cast<const in6_addr *>(_header + fixedSize + 16));
    return {};
}

uint16_t ProxyHeader::sourcePort() const
{
    // The ports follow both addresses, hence 2 * 4 = 8 bytes into the block for IPv4 and 2 * 16 =
    // 32 for IPv6.
    return family() == 1 ? port(fixedSize + 8) : family() == 2 ? port(fixedSize + 32) : 0;
}

uint16_t ProxyHeader::destinationPort() const
{
    return family() == 1 ? port(fixedSize + 10) : family() == 2 ? port(fixedSize + 34) : 0;
}

bool ProxyHeader::secure() const
{
    size_t at = 0, end = _tlvs.size();
    while (at + 3 <= end)
    {
        unsigned type = _tlvs[at];
        size_t size = (size_t(_tlvs[at + 1]) << 8) | _tlvs[at + 2];
        // An entry is a type byte, a two-byte length and the value. One that runs past the end
        // stops the walk, so no value is read beyond the vector.
        if (at + 3 + size > end) return false;
        if (type == 0x20 && size > 0) return _tlvs[at + 3] != 0;
        at += 3 + size;
    }
    return false;
}

} // namespace Norvander::Network
