#pragma once
#include <cstddef>

namespace Norvander::Browse
{

class Connection;
class Header;

/// Everything the HTTP client reports about one request; see the callbacks' order in connection.h.
class Handler
{
public:
    /// No connection could be made.
    virtual void onFailed(const char *message) = 0;
    virtual void onExpired(Connection *connection) = 0;
    virtual void onConnected(Connection *connection) { (void)connection; }
    /// Ready for a request.
    virtual void onAvailable(Connection *connection) = 0;
    virtual void onHeader(Connection *connection, const Header &header) = 0;
    virtual void onChunk(Connection *connection, size_t size)
    {
        (void)connection;
        (void)size;
    }
    virtual void onReceived(Connection *connection, const char *data, size_t size) = 0;
    virtual void onCompleted(Connection *connection) = 0;
    /// The response could not be parsed; the connection closes afterwards.
    virtual void onError(Connection *connection, const char *message)
    {
        (void)message;
        onLost(connection);
    }
    virtual void onLost(Connection *connection) = 0;
    virtual void onClosed(Connection *connection) = 0;
    virtual void onAborted() {}

protected:
    ~Handler() = default;
};

/// What a caller may stop.
class Operation
{
public:
    virtual ~Operation() = default;
    virtual void abort() = 0;
};

} // namespace Norvander::Browse
