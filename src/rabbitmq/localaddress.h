#pragma once
#include <optional>
#include <string>

namespace AMQP
{
class TcpConnection;
}

namespace RabbitMQ
{

/// The local end of a broker connection as "address:port" (IPv6 without brackets); none without a socket.
std::optional<std::string> localAddress(const AMQP::TcpConnection &connection);

} // namespace RabbitMQ
