#pragma once

namespace DNS
{

class Ip;
class Response;
class Tcp;

/**
 * How a socket hands an answer, or the loss of a TCP connection, to a waiting
 * lookup. True means the lookup reported to its handler.
 */
class Processor
{
public:
    virtual ~Processor() = default;
    virtual bool onReceived(const Ip &server, const Response &response) = 0;
    virtual bool onLost(const Ip &server) = 0;
};

/// How a TCP connection reports its set-up to a waiting lookup; true as for Processor.
class Connector
{
public:
    virtual ~Connector() = default;
    virtual bool onConnected(const Ip &server, Tcp *tcp) = 0;
    virtual bool onFailure(const Ip &server) = 0;
};

/// The handle a lookup holds while it waits for a TCP connection.
class Connecting
{
public:
    virtual ~Connecting() = default;
    virtual void unsubscribe(Connector *connector) = 0;
};

} // namespace DNS
