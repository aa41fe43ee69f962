#pragma once
#include <cstddef>

namespace Norvander::Network
{
class ProxyHeader;
}

namespace Norvander::Httpd
{

class Premature;
class Connection;
class Header;
class Variables;
class Collector;
class Endpoint;

/// Receives what arrives while a response is pending (no handler of this system uses one).
class Pending
{
public:
    virtual void onData(Connection *connection, const char *data, size_t size) = 0;
    virtual void onLost(Connection *connection) = 0;

protected:
    ~Pending() = default;
};

/**
 * What the server asks of its user, on the server's loop. A request callback
 * answers through the connection at once, later on the loop, or from
 * Connection::thread; the defaults refuse (501, or 404 for upgrades).
 */
class Handler
{
public:
    virtual ~Handler() = default;
    /// Accepted, before TLS; may close the connection.
    virtual void onConnected(Premature *connection) { (void)connection; }
    /// A PROXY header was read, before it is applied.
    virtual void onProxied(Premature *connection, const Network::ProxyHeader &header)
    {
        (void)connection;
        (void)header;
    }
    virtual Pending *onFetch(Connection *connection, const Header &header);
    virtual Pending *onHead(Connection *connection, const Header &header) { return onFetch(connection, header); }
    virtual Pending *onSubmit(Connection *connection, const Header &header, const Variables &variables);
    virtual Pending *onSubmit(Connection *connection, const Header &header, const char *data, size_t size);
    /// A head of another method: the collector of its body (owned by the connection), or none for 404.
    virtual Collector *onHeader(Connection *connection, const Header &header);
    virtual Endpoint *onConnect(Connection *connection, const Header &header)
    {
        (void)connection;
        (void)header;
        return nullptr;
    }
    virtual void onUpgrade(Connection *connection, const Header &header);
    virtual void onError(const Premature *connection, const char *message)
    {
        (void)connection;
        (void)message;
    }
};

} // namespace Norvander::Httpd
