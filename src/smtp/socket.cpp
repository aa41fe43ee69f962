#include "smtp/socket.h"

#include "foundation/filter/lineends.h"
#include "network/tcpsocket.h"
#include "smtp/events.h"
#include "web/sockets/spies.h"

#include <cstring>

namespace Smtp
{

namespace
{
const char lineEnd[] = "\r\n";
} // namespace

Socket::Socket(Norvander::Network::TcpSocket *socket, std::string &buffer, Web::Spies *spies)
    : _socket(socket), _buffer(buffer)
{
    _buffer.clear();
    _buffer.reserve(threshold);
    if (spies != nullptr && spies->wantmime()) _spies = spies;
}

Socket::~Socket()
{
    end();
}

void Socket::end()
{
    if (_ended) return;
    _ended = true;
    // Receivers end the data only at CR LF "." CR LF: data that does not end with a line end gets one of its own.
    if (_lineStart)
        emit(".\r\n", 3, true);
    else
        emit("\r\n.\r\n", 5, true);
    flush();
    if (_spies != nullptr) _spies->mime(Events::Sent(_copy));
}

size_t Socket::append(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    const char *p = data;
    const char *end = data + size;
    // The CR that ended the last piece went out as CR LF already: its LF is not a line end of its own.
    if (_lastCR && *p == '\n') ++p;
    _lastCR = false;
    const char *run = p;
    // The scan for lone line ends stops one short of the end, as what follows the last byte is not known yet; its
    // result stays good until the position passes it.
    const char *last = end - 1;
    const char *odd = nullptr;
    while (p < end)
    {
        if (_lineStart)
        {
            _lineStart = false;
            if (*p == '.')
            {
                emit(run, static_cast<size_t>(p + 1 - run), stable);
                emit(".", 1, true);
                run = ++p;
                continue;
            }
        }
        if (p == last)
        {
            // CR LF pairs pass with the run; a lone CR or LF becomes a pair, a CR at the end as soon as it is seen.
            bool pair = *p == '\n' && p > data && p[-1] == '\r';
            if (*p == '\r' || (*p == '\n' && !pair))
            {
                emit(run, static_cast<size_t>(p - run), stable);
                emit(lineEnd, 2, true);
                run = end;
                _lastCR = *p == '\r';
            }
            _lineStart = *p == '\n' || *p == '\r';
            break;
        }
        if (odd == nullptr || odd < p) odd = Norvander::Filter::LineEnds::irregular(p, last, false);
        auto *feed = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(odd - p)));
        if (feed != nullptr)
        {
            // the LF of a CR LF pair: a line starts behind it
            p = feed + 1;
            _lineStart = true;
            continue;
        }
        if (odd == last)
        {
            p = last;
            continue;
        }
        emit(run, static_cast<size_t>(odd - run), stable);
        emit(lineEnd, 2, true);
        p = run = odd + 1;
        _lineStart = true;
    }
    if (end > run) emit(run, static_cast<size_t>(end - run), stable);
    return size;
}

void Socket::emit(const char *data, size_t size, bool stable)
{
    if (size == 0) return;
    _bytes += size;
    if (_spies != nullptr) _copy.append(data, size);
    if (size >= threshold)
    {
        if (_count == pieces) flush();
        _pieces[_count++] = {data, 0, size};
        // bytes that are valid only during this call leave before it returns
        if (!stable) flush();
        return;
    }
    if (_buffer.size() + size > room) flush();
    // Only the last piece can end where the buffer ends: a copy behind it joins it.
    bool joins = _count > 0 && _pieces[_count - 1].base == nullptr;
    if (!joins && _count == pieces)
    {
        flush();
        joins = false;
    }
    if (joins)
        _pieces[_count - 1].size += size;
    else
        _pieces[_count++] = {nullptr, _buffer.size(), size};
    _buffer.append(data, size);
}

size_t Socket::flush()
{
    if (_count == 0) return 0;
    iovec vector[pieces];
    for (size_t i = 0; i < _count; ++i)
    {
        const char *base = _pieces[i].base != nullptr ? _pieces[i].base : _buffer.data() + _pieces[i].offset;
        vector[i].iov_base = const_cast<char *>(base);
        vector[i].iov_len = _pieces[i].size;
    }
    size_t written = _socket->write(vector, static_cast<int>(_count), true);
    _count = 0;
    _buffer.clear();
    return written;
}

} // namespace Smtp
