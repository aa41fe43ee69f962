#pragma once

namespace Norvander::NoSql
{

class Connection;

/**
 * The state of a connection, reported on the connection's loop. Either callback
 * may delete the connection. Error texts never hold a password or secret key.
 */
class Monitor
{
public:
    virtual ~Monitor() = default;
    virtual void onConnected(Connection *connection) = 0;
    virtual void onError(Connection *connection, const char *message) = 0;
};

} // namespace Norvander::NoSql
