// The start-up check: the first address of a list that answers, and functions run on it.
#include "amqp/addresses/addresses.h"
#include "amqp/openssl.h"
#include "openssl/openssl.h"
#include "rabbitmq/check.h"
#include "rabbitmq/topology/broker.h"

#include <gtest/gtest.h>

namespace
{

using Norvander::Logging::warning;
using RabbitMQTest::closedPort;
using RabbitMQTest::node;

std::string closed()
{
    return "amqp://guest:hunter2@127.0.0.1:" + std::to_string(closedPort()) + "/";
}

bool leaks(RabbitMQTest::Lines &lines)
{
    for (const auto &line : lines.all())
        if (line.find("hunter2") != std::string::npos) return true;
    return false;
}

TEST(Check, NextAddress)
{
    RabbitMQTest::Lines lines;
    std::string first = closed();
    std::string port = std::to_string(node().port);
    // a closed port, then the broker refusing the login, then the broker
    RabbitMQ::Addresses addresses(first + ", amqp://guest:hunter2@127.0.0.1:" + port + "/," + node().url(false));
    RabbitMQ::Check check(addresses, true);
    EXPECT_EQ(check.index(), 2u);
    auto warnings = lines.starting("", warning);
    ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
    std::string shown = "Connection error for amqp://guest@127.0.0.1:" + first.substr(first.rfind(':') + 1) + ": ";
    EXPECT_EQ(warnings[0].rfind(shown, 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("Connection error for amqp://guest@127.0.0.1:" + port + "/: ", 0), 0u) << warnings[1];
    EXPECT_FALSE(leaks(lines));
    EXPECT_TRUE(check.run([](AMQP::TcpChannel &) { return true; }));
    EXPECT_FALSE(check.run([](AMQP::TcpChannel &) { return false; }));
}

TEST(Check, NoneReachable)
{
    RabbitMQTest::Lines lines;
    RabbitMQ::Addresses addresses(closed() + "," + closed() + "," + closed());
    try
    {
        RabbitMQ::Check check(addresses, true);
        ADD_FAILURE() << "connected";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "No AMQP server is accessible");
    }
    auto warnings = lines.starting("Connection error for amqp://guest@127.0.0.1:", warning);
    EXPECT_EQ(warnings.size(), 3u) << testing::PrintToString(warnings);
    EXPECT_EQ(lines.starting("", warning).size(), 3u);
    EXPECT_FALSE(leaks(lines));
}

TEST(Check, RefusedCertificate)
{
    AMQP::openssl(Norvander::OpenSSL::handle());
    // the node's certificate is its own, signed by nobody this process trusts
    std::string secure = "amqps://guest:guest@127.0.0.1:" + std::to_string(node().tlsPort) + "/";
    RabbitMQ::Addresses addresses(secure + ", " + node().url(false));
    {
        RabbitMQTest::Lines lines;
        RabbitMQ::Check check(addresses, true);
        EXPECT_EQ(check.index(), 1u);
        auto failed = lines.starting(
            "Connection error for amqps://guest@127.0.0.1:" + std::to_string(node().tlsPort) + "/: ", warning);
        EXPECT_EQ(failed.size(), 1u) << testing::PrintToString(lines.all());
    }
    RabbitMQ::Check accepting(addresses, false);
    EXPECT_EQ(accepting.index(), 0u);
    EXPECT_TRUE(accepting.run([](AMQP::TcpChannel &) { return true; }));
}

} // namespace
