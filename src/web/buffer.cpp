#include "web/buffer.h"

#include "httpd/websocket.h"

namespace Web
{

namespace
{
constexpr uint8_t text = 1;
constexpr uint8_t continuation = 0;
} // namespace

size_t Buffer::process(const char *data, size_t size)
{
    return _writer.process(data, size);
}

size_t Buffer::append(const char *data, size_t size, bool)
{
    // An empty piece would only open the message early; the final frame carries no data anyway.
    if (size == 0) return 0;
    const uint8_t opcode = _frames == 0 ? text : continuation;
    ++_frames;
    return _socket->frame(opcode, data, size, false);
}

void Buffer::finish()
{
    if (_frames == 0) return;
    _frames = 0;
    _socket->frame(continuation, nullptr, 0, true);
}

} // namespace Web
