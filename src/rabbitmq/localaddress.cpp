/*
 * Builds the text from the connection's socket descriptor, and an exception on the way becomes an
 * empty result instead of reaching the caller.
 */
#include "rabbitmq/localaddress.h"

#include "amqp/tcpconnection.h"
#include "dns/resolver/ip.h"
#include "network/socketaddress.h"

#include <exception>

namespace RabbitMQ
{

std::optional<std::string> localAddress(const AMQP::TcpConnection &connection)
{
    try
    {
        int descriptor = connection.fileno();
        // A negative descriptor means no socket, so there is nothing to ask.
        if (descriptor < 0) return std::nullopt;
        Norvander::Network::SocketAddress local(descriptor);
        return std::string(DNS::Printable(local.address())) + ":" + std::to_string(local.port());
    }
    catch (const std::exception &)
    {
        return std::nullopt;
    }
}

} // namespace RabbitMQ
