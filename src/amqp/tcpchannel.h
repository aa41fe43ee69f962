#pragma once
#include "amqp/channel.h"
#include "amqp/tcpconnection.h"

namespace AMQP
{

/// A channel on a connection that brings its own transport.
class TcpChannel : public Channel
{
public:
    /// Throws std::runtime_error when the connection is not usable or has no free channel number.
    explicit TcpChannel(TcpConnection *connection) : Channel(&connection->connection()) {}
};

} // namespace AMQP
