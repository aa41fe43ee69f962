/*
 * Runs a broker through a shell script for the life of one shared object. The constructor makes a
 * scratch directory and passes it to the script with four ports and this process's id; a failed
 * start throws. The destructor stops the broker, then deletes the directory.
 */
#pragma once
// The private RabbitMQ node of the broker benchmarks (tests/fixtures/rabbitmq on free ports of 127.0.0.1),
// started on first use and stopped at exit.
#include "fixtures/freeports.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace Bench
{

struct Node
{
    std::string dir;
    std::vector<int> ports = Fixtures::freePorts(4);
    // Initialised from ports, so it must stay declared after it.
    int port = ports[0];

    Node()
    {
        char pattern[] = "/tmp/kestrom-rabbitmq-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::string command = script() + " start " + dir + " " + std::to_string(port) + " " + std::to_string(ports[1]) +
                              " " + std::to_string(ports[2]) + " " + std::to_string(ports[3]) + " 60 " +
                              std::to_string(getpid());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the broker did not start");
    }
    ~Node()
    {
        // The && keeps the directory when stopping fails.
        std::string command = script() + " stop " + dir + " && rm -rf " + dir;
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the broker failed\n");
    }
    static Node &instance()
    {
        static Node node;
        return node;
    }
    static std::string script() { return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/rabbitmq"; }
    std::string url() const { return "amqp://127.0.0.1:" + std::to_string(port) + "/"; }
};

} // namespace Bench
