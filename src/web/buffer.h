#pragma once
/*
 * Web: what the console's WebSocket streams write through.
 *
 * `Buffer` turns one JSON value into one WebSocket text message: the serialiser's pieces pass the console's JSON
 * writer (`Norvander::Httpd::JsonText`, which puts U+FFFD in place of every ill-formed UTF-8 sequence, as for the
 * answers), each piece goes out at once as one frame (a text frame first, continuation frames after it, none
 * final), and the end of the buffer writes the empty final continuation frame.
 * Nothing is copied or held back, so a message of any size costs no memory beyond one piece.
 *
 * A buffer is short-lived and belongs to the thread that runs its WebSocket's loop; the socket must outlive it.
 * Frames for a socket whose close handshake has begun are dropped by the socket.
 *
 * What the console's WebSocket streams write through (namespace `Web`): `Buffer`, one JSON value as one fragmented
 * text message (each piece of the serialiser one frame as it comes, a text frame first, continuations after it,
 * then an empty final continuation), every invalid UTF-8 sequence replaced by U+FFFD; on the thread of the socket's
 * loop. The console itself needs the logs, which stand on this component, so it goes into a component of its own
 * above `log`.
 *
 * It links: httpd, foundation_filter, foundation_json.
 */
#include "foundation/filter/filter.h"
#include "foundation/json/processor.h"
#include "httpd/jsontext.h"

#include <cstddef>

namespace Norvander::Httpd
{
class WebSocket;
}

namespace Web
{

class Buffer : public Norvander::JSON::Processor, public Norvander::Filter::Result
{
public:
    /// Write the value with `Norvander::JSON::Value::dumpto(buffer)`.
    explicit Buffer(Norvander::Httpd::WebSocket *socket) : _socket(socket), _writer(this) {}
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    /// Ends the message, unless nothing was written.
    ~Buffer() override { finish(); }

    /// Serialised text, in any pieces: through the JSON writer, then framed.
    size_t process(const char *data, size_t size) override;

    using Norvander::Filter::Result::append;
    /// Valid text: one frame.
    size_t append(const char *data, size_t size, bool stable) override;

    /// Writes the final frame now when any frame was written; the buffer then starts a new message.
    void finish();

    /// Frames written for the current message.
    size_t frames() const { return _frames; }

private:
    Norvander::Httpd::WebSocket *_socket;
    size_t _frames = 0;
    Norvander::Httpd::JsonText _writer;
};

} // namespace Web
