#include "browse/task.h"

#include "browse/connection.h"
#include "browse/header.h"
#include "browse/httpconnection.h"
#include "foundation/event/monitor.h"

namespace Norvander::Browse
{

bool Task::matches(const Connection *connection) const
{
    // an unverified TLS connection is never handed on
    return connection->usable() && connection->https() == _secure && connection->secure(true) == _secure &&
           connection->port() == _port;
}

bool Task::assign(Connection *connection, bool notify)
{
    if (!connection->replace(this)) return false;
    _operation = static_cast<HttpConnection *>(connection);
    _index = 0;
    if (notify) onAvailable(connection);
    return true;
}

void Task::fail(const char *message)
{
    Handler *handler = _handler;
    delete this;
    if (handler != nullptr) handler->onFailed(message);
}

void Task::abort()
{
    if (_operation != nullptr) return _operation->abort();
    Handler *handler = _handler;
    Parent *parent = _parent;
    size_t index = _index;
    _handler = nullptr;
    if (handler != nullptr) handler->onAborted();
    parent->onAborted(this, index);
    delete this;
}

void Task::onFailed(const char *message)
{
    _operation = nullptr;
    _parent->onFailed(this, _index, message);
}

void Task::onConnected(Connection *connection)
{
    if (_handler != nullptr) _handler->onConnected(connection);
}

void Task::onAvailable(Connection *connection)
{
    if (_handler == nullptr) return;
    if (_verified && !connection->secure(true))
    {
        // credentials and tokens go only to a peer whose certificate was verified for the host
        Handler *handler = _handler;
        _handler = nullptr;
        connection->close();
        handler->onFailed("peer certificate not verified");
        return;
    }
    _handler->onAvailable(connection);
}

void Task::onHeader(Connection *connection, const Header &header)
{
    _keepAlive = header.keepAlive();
    if (_handler != nullptr) _handler->onHeader(connection, header);
}

void Task::onChunk(Connection *connection, size_t size)
{
    if (_handler != nullptr) _handler->onChunk(connection, size);
}

void Task::onReceived(Connection *connection, const char *data, size_t size)
{
    if (_handler != nullptr) _handler->onReceived(connection, data, size);
}

void Task::onCompleted(Connection *connection)
{
    Handler *handler = _handler;
    _handler = nullptr;
    Event::Monitor alive(connection);
    if (handler != nullptr) handler->onCompleted(connection);
    // an abort from the callback ended the connection, and this task with it
    if (!alive.valid()) return;
    if (_keepAlive && connection->usable() && connection->handler() == this && _parent->onReusable(this, connection))
    {
        delete this;
        return;
    }
    if (connection->handler() == this && connection->state() != Connection::closed) connection->close();
}

void Task::end()
{
    Parent *parent = _parent;
    delete this;
    parent->onDisconnected(this);
}

void Task::onError(Connection *connection, const char *message)
{
    Handler *handler = _handler;
    _handler = nullptr;
    if (handler != nullptr) handler->onError(connection, message);
    end();
}

#define BROWSE_TASK_ENDS(callback)                                                                                     \
    void Task::callback(Connection *connection)                                                                        \
    {                                                                                                                  \
        Handler *handler = _handler;                                                                                   \
        _handler = nullptr;                                                                                            \
        if (handler != nullptr) handler->callback(connection);                                                         \
        end();                                                                                                         \
    }

BROWSE_TASK_ENDS(onExpired)
BROWSE_TASK_ENDS(onLost)
BROWSE_TASK_ENDS(onClosed)

#undef BROWSE_TASK_ENDS

void Task::onAborted()
{
    Handler *handler = _handler;
    _handler = nullptr;
    if (handler != nullptr) handler->onAborted();
    end();
}

} // namespace Norvander::Browse
