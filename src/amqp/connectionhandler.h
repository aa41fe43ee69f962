#pragma once
#include <cstddef>
#include <cstdint>

namespace AMQP
{

class Connection;
class Table;

/**
 * What a connection needs from its transport. Every callback runs on the connection's thread, inside
 * `parse` or inside the operation that caused it, and may destroy the connection: the library then stops
 * at once without touching it.
 */
class ConnectionHandler
{
public:
    virtual ~ConnectionHandler() = default;
    /// connection.start arrived; the handler may fill in client properties of its own.
    virtual void onProperties(Connection *, const Table &server, Table &client)
    {
        (void)server;
        (void)client;
    }
    /// connection.tune arrived with the broker's proposal in seconds; answers the interval to use.
    virtual uint16_t onNegotiate(Connection *, uint16_t interval)
    {
        (void)interval;
        return 0;
    }
    /// Octets to be sent to the broker, in call order; they are valid only during the call.
    virtual void onData(Connection *connection, const char *buffer, size_t size) = 0;
    virtual void onHeartbeat(Connection *) {}
    /// A protocol error, or the broker closed the connection (the message is its reply text).
    virtual void onError(Connection *, const char *message) { (void)message; }
    virtual void onReady(Connection *) {}
    virtual void onClosed(Connection *) {}
    virtual void onBlocked(Connection *, const char *reason) { (void)reason; }
    virtual void onUnblocked(Connection *) {}
};

} // namespace AMQP
