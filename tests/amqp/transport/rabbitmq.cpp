/*
 * Runs one broker node per test process by calling a shell script. The first instance() call picks
 * ports, starts the node and notes its directory in startedDir(). After the last test, the global
 * environment reads that directory to stop the node and delete its files.
 */
#include "amqp/transport/rabbitmq.h"
#include "amqp/transport/ports.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace AmqpTransportTest
{

namespace
{

std::string script()
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/rabbitmq";
}

std::string &startedDir()
{
    static std::string dir;
    return dir;
}

class Environment : public testing::Environment
{
public:
    void TearDown() override
    {
        // Empty when no test asked for the broker, so there is nothing to stop.
        if (startedDir().empty()) return;
        std::string command = script() + " stop " + startedDir();
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "stopping the broker failed";
        std::error_code ignored;
        std::filesystem::remove_all(startedDir(), ignored);
    }
};

// Registered during static initialisation because gtest must know it before the tests run; gtest
// owns and deletes the object.
const auto *environment = testing::AddGlobalTestEnvironment(new Environment);

} // namespace

int freePort()
{
    return freePorts(1)[0];
}

RabbitMQ &RabbitMQ::instance()
{
    // The initialiser runs once, so a failed start is not repeated: later callers get the same
    // `error`.
    static RabbitMQ broker = []
    {
        RabbitMQ result;
        char pattern[] = "/tmp/kestrom-rabbitmq-XXXXXX";
        result.dir = mkdtemp(pattern);
        // a port that someone else took meanwhile fails the start: try again on others
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            // One call for all four, since separate calls could return the same port twice.
            auto ports = freePorts(4);
            result.port = ports[0];
            result.tlsPort = ports[1];
            // heartbeats at 1 second, so that the tests see them flow
            std::string command = script() + " start " + result.dir + " " + std::to_string(result.port) + " " +
                                  std::to_string(result.tlsPort) + " " + std::to_string(ports[2]) + " " +
                                  std::to_string(ports[3]) + " 1 " + std::to_string(getpid());
            // Set before the start, so that TearDown also cleans up after a failed one.
            startedDir() = result.dir;
            result.error.clear();
            if (std::system(command.c_str()) == 0) break;
            result.error = "the broker did not start: " + command;
            if (std::system((script() + " stop " + result.dir).c_str()) != 0)
                result.error += " (and stopping it failed)";
        }
        return result;
    }();
    return broker;
}

std::string RabbitMQ::url(bool secure, const std::string &query) const
{
    std::string result = secure ? "amqps://127.0.0.1:" + std::to_string(tlsPort) + "/"
                                : "amqp://127.0.0.1:" + std::to_string(port) + "/";
    // The query comes without its question mark: "heartbeat=5" on port 25000 ends in
    // ":25000/?heartbeat=5".
    if (!query.empty()) result += "?" + query;
    return result;
}

int RabbitMQ::ctl(const std::string &arguments) const
{
    std::string command = script() + " ctl " + dir + " " + arguments + " >/dev/null";
    // This is the wait status from std::system: 0 is success, but exit code 2 arrives as 512 on
    // Linux.
    return std::system(command.c_str());
}

} // namespace AmqpTransportTest
