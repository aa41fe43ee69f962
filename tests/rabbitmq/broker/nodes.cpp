#include "rabbitmq/broker/nodes.h"

#include "amqp/openssl.h"
#include "openssl/openssl.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace BrokerTest
{

namespace
{

class Environment : public testing::Environment
{
public:
    void TearDown() override
    {
        Nodes &nodes = Nodes::instance();
        nodes.other.reset();
        nodes.address.reset();
        nodes.self.reset();
        std::error_code ignored;
        if (!nodes.dir.empty()) std::filesystem::remove_all(nodes.dir, ignored);
    }
};

const auto *environment = testing::AddGlobalTestEnvironment(new Environment);

} // namespace

Nodes &Nodes::instance()
{
    static Nodes nodes = []
    {
        Nodes result;
        char pattern[] = "/tmp/kestrom-broker-certificates-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            result.error = "mkdtemp failed";
            return result;
        }
        result.dir = pattern;
        std::string command = std::string(KESTROM_SOURCE_DIR) + "/tests/rabbitmq/broker/certificates " + result.dir;
        if (std::system(command.c_str()) != 0)
        {
            result.error = "the test certificates could not be made: " + command;
            return result;
        }
        // the library's trust store is OpenSSL's default one, which this variable replaces
        setenv("SSL_CERT_FILE", result.certificate("ca").c_str(), 1);
        AMQP::openssl(Norvander::OpenSSL::handle());

        const auto options = [&result](const char *name)
        {
            Fixtures::RabbitMQ::Options options;
            options.certificate = result.certificate(name);
            options.key = result.dir + "/" + name + ".key";
            return options;
        };
        // one after the other each node takes seconds; they start side by side
        std::vector<std::thread> starting;
        starting.emplace_back([&] { result.other = std::make_unique<Fixtures::RabbitMQ>(options("other")); });
        starting.emplace_back([&] { result.address = std::make_unique<Fixtures::RabbitMQ>(options("address")); });
        starting.emplace_back([&] { result.self = std::make_unique<Fixtures::RabbitMQ>(options("self")); });
        for (auto &thread : starting)
            thread.join();
        for (const auto *node : {result.other.get(), result.address.get(), result.self.get()})
            if (!node->error.empty()) result.error = node->error;
        return result;
    }();
    return nodes;
}

} // namespace BrokerTest
