#include "smtp/socket.h"

#include "network/tcpsocket.h"
#include "smtp/events.h"
#include "web/sockets/spies.h"

namespace Smtp
{

Socket::Socket(Norvander::Network::TcpSocket *socket, std::string &buffer, Web::Spies *spies)
    : _socket(socket), _buffer(buffer)
{
    _buffer.clear();
    _buffer.reserve(threshold);
    if (spies != nullptr && spies->wantmime()) _spies = spies;
}

Socket::~Socket()
{
    flush();
    if (_spies != nullptr) _spies->mime(Events::Sent(_copy));
}

size_t Socket::append(const char *data, size_t size, bool)
{
    _bytes += size;
    if (_spies != nullptr) _copy.append(data, size);
    if (size < threshold)
    {
        // Collected pieces never pass the threshold, so the buffer never grows beyond what was reserved.
        if (_buffer.size() + size > threshold) flush();
        _buffer.append(data, size);
        return size;
    }
    flush();
    _socket->write(data, size, true);
    return size;
}

size_t Socket::flush()
{
    if (_buffer.empty()) return 0;
    size_t written = _socket->write(_buffer.data(), _buffer.size(), true);
    _buffer.clear();
    return written;
}

} // namespace Smtp
