#pragma once
// The private RabbitMQ node of the transport tests (tests/fixtures/rabbitmq), started on first use and
// stopped by pid when the test binary ends, also after failures.
#include <string>

namespace AmqpTransportTest
{

struct RabbitMQ
{
    std::string dir;
    int port = 0;
    int tlsPort = 0;
    std::string error; // why the node could not be started

    /// Starts the node on the first call; tests ASSERT that `error` is empty.
    static RabbitMQ &instance();

    /// "amqp://127.0.0.1:port/" or the TLS listener's address, with an optional query.
    std::string url(bool secure, const std::string &query = "") const;
    std::string certificate() const { return dir + "/tls/cert.pem"; }
    /// Runs rabbitmqctl against the node; the exit status.
    int ctl(const std::string &arguments) const;
};

/// A free TCP port on 127.0.0.1 at the time of the call.
int freePort();

} // namespace AmqpTransportTest
