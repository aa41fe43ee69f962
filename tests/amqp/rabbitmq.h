#pragma once
// A private RabbitMQ for the tests that talk to a real broker: its own epmd and node on free loopback
// ports, in a temporary directory, started on first use and stopped by pid when the test binary ends.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace AmqpTest
{

class RabbitMQ
{
    std::string _directory;
    uint16_t _port = 0;
    pid_t _epmd = -1;
    pid_t _server = -1;

    RabbitMQ();
    void stop();

public:
    RabbitMQ(const RabbitMQ &) = delete;
    RabbitMQ &operator=(const RabbitMQ &) = delete;
    ~RabbitMQ();

    /// The running broker; throws std::runtime_error with the reason when it cannot be started.
    static RabbitMQ &instance();
    uint16_t port() const { return _port; }
};

} // namespace AmqpTest
