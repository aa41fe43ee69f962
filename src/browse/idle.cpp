/*
 * Holds idle connections and drops those that end or send something while no request is running.
 * Departures through leave() report onEmpty when the last one goes; take() and the destructor do
 * not.
 */
#include "browse/idle.h"

#include "browse/connection.h"

#include <algorithm>

namespace Norvander::Browse
{

Idle::~Idle()
{
    for (Connection *connection : _connections)
    {
        connection->detach();
        connection->close();
    }
}

void Idle::take(Connection *connection)
{
    auto found = std::find(_connections.begin(), _connections.end(), connection);
    if (found != _connections.end()) _connections.erase(found);
}

void Idle::leave(Connection *connection)
{
    auto found = std::find(_connections.begin(), _connections.end(), connection);
    // A connection that already left must not trigger a second onEmpty.
    if (found == _connections.end()) return;
    _connections.erase(found);
    // Stays the last step, so no member is used after the handler ran.
    if (_connections.empty()) _handler->onEmpty(this);
}

void Idle::remove(Connection *connection)
{
    // Detaching first keeps the close from being reported back here.
    connection->detach();
    connection->close();
    leave(connection);
}

void Idle::close()
{
    // they stay members until they report onClosed
    for (Connection *connection : std::deque<Connection *>(_connections))
        connection->close();
}

void Idle::onHeader(Connection *connection, const Header &header)
{
    (void)header;
    remove(connection);
}

void Idle::onReceived(Connection *connection, const char *data, size_t size)
{
    (void)data;
    (void)size;
    remove(connection);
}

void Idle::onError(Connection *connection, const char *message)
{
    (void)message;
    // No close() here: the connection closes by itself after an error.
    connection->detach();
    leave(connection);
}

} // namespace Norvander::Browse
