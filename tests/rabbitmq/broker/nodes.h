#pragma once
// The private brokers of the broker tests, each presenting one of the test certificates (./certificates),
// started together on first use and stopped when the binary's tests end.
#include "fixtures/rabbitmq.h"
#include "rabbitmq/run.h"

#include <memory>
#include <string>

namespace BrokerTest
{

struct Nodes
{
    /// The certificates and their keys, "<name>.pem" and "<name>.key"; the authority is "ca".
    std::string dir;
    /// Signed for other names; for 127.0.0.1 only; self-signed with a common name alone.
    std::unique_ptr<Fixtures::RabbitMQ> other, address, self;
    std::string error;

    /// Makes the certificates, trusts the authority and starts the nodes, on the first call.
    static Nodes &instance();

    std::string certificate(const std::string &name) const { return dir + "/" + name + ".pem"; }
};

} // namespace BrokerTest
