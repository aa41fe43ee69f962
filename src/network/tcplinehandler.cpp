/*
 * Cuts buffered input into lines and hands them to onLine. onData loops over the buffer: it finds
 * a line feed, blanks the line end in place, calls onLine and consumes as many bytes as the return
 * value says. onMoved feeds a counter that tells the loop when the socket was moved during that
 * call.
 */
#include "network/tcplinehandler.h"

#include "foundation/event/monitor.h"
#include "network/buffer.h"
#include "network/tcpsocket.h"

namespace Norvander::Network
{

size_t TcpLineHandler::onLine(TcpSocket *socket, const char *line, size_t size)
{
    std::string text(line, size);
    return onLine(socket, text);
}

void TcpLineHandler::onMoved(TcpSocket *from, TcpSocket *to)
{
    (void)from;
    (void)to;
    // onData compares this count before and after onLine; an override that skips it hides a move
    // from the loop.
    ++_moves;
}

void TcpLineHandler::onData(TcpSocket *socket, Buffer *buffer)
{
    Event::Monitor alive(buffer);
    auto *loop = socket->loop();
    auto moves = _moves;
    bool detached = socket->detached();
    _hold = false;
    while (!buffer->empty())
    {
        size_t feed = buffer->find('\n', 0);
        if (feed == Buffer::npos)
        {
            if (buffer->size() > _maximum) onOverflow(socket, buffer);
            return;
        }
        char *line = buffer->buffer(0, feed + 1);
        size_t size = feed;
        // For "ab\r\n" feed is 3 and size ends at 2; an empty line gives size 0.
        while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n' || line[size - 1] == '\0'))
            --size;
        for (size_t i = size; i <= feed; ++i)
            line[i] = '\0';
        _following = buffer->size() - (feed + 1);
        size_t used = onLine(socket, line, size);
        // onLine may have destroyed the socket and its buffer, so neither is used before this
        // test.
        if (!alive.valid()) return;
        if (used == size)
        {
            buffer->shrink(feed + 1);
            if (_hold)
            {
                _hold = false;
                return;
            }
        }
        else
        {
            buffer->shrink(used);
            if (used < size)
            {
                // Keep the rest as it came in, so a later call sees a whole line again.
                line = buffer->buffer(0, feed + 1 - used);
                size_t end = feed - used;
                for (size_t i = size - used; i < end; ++i)
                    line[i] = '\r';
                line[end] = '\n';
                return;
            }
        }
        // Handed over: moved, on another loop, or detached for another thread to attach.
        if (_moves != moves || socket->loop() != loop || socket->detached() != detached) return;
    }
}

} // namespace Norvander::Network
