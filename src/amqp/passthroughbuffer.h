#pragma once
#include "amqp/connectionhandler.h"
#include "amqp/frame.h"
#include "amqp/outbuffer.h"

namespace AMQP
{

class Connection;

/**
 * Hands one frame straight to ConnectionHandler::onData: small writes are gathered in a block inside the
 * object, a write larger than the block goes out as it is. Lives on the stack for one frame.
 */
class PassthroughBuffer : public OutBuffer
{
    static constexpr size_t capacity = 4096;
    char _buffer[capacity];
    size_t _size = 0;
    Connection *_connection;
    ConnectionHandler *_handler;

    void flush()
    {
        if (_size == 0) return;
        size_t size = _size;
        _size = 0;
        _handler->onData(_connection, _buffer, size);
    }

public:
    PassthroughBuffer(Connection *connection, ConnectionHandler *handler, const Frame &frame)
        : _connection(connection), _handler(handler)
    {
        frame.fill(*this);
        if (frame.needsSeparator()) add(static_cast<uint8_t>(0xCE));
    }
    PassthroughBuffer(const PassthroughBuffer &) = delete;
    PassthroughBuffer &operator=(const PassthroughBuffer &) = delete;
    ~PassthroughBuffer() override { flush(); }

    void append(const void *data, size_t size) override
    {
        if (_size > 0 && _size + size > capacity) flush();
        if (size > capacity) return _handler->onData(_connection, static_cast<const char *>(data), size);
        std::memcpy(_buffer + _size, data, size);
        _size += size;
    }
};

} // namespace AMQP
