// The broker's certificate check against private nodes that present the test certificates.
#include "rabbitmq/broker/nodes.h"

#include "amqp/address.h"
#include "amqp/tcpconnection.h"
#include "database/lines.h"
#include "foundation/event/loop.h"
#include "openssl/connection.h"
#include "openssl/sslcontext.h"
#include "rabbitmq/libev.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using BrokerTest::Nodes;
using Norvander::Logging::info;
using Norvander::Logging::warning;

/// The owner of one connection, on a loop run by the test's thread.
class Owner : public RabbitMQ::LibEv::Handler
{
public:
    Owner(const std::string &url, bool verify) : address(url), handler(&loop, &address, verify, this) {}

    /// Connects, and closes again once ready; whether the connection got through.
    bool connect()
    {
        connection = std::make_unique<AMQP::TcpConnection>(&handler, address);
        EXPECT_TRUE(RabbitMQTest::runUntil(loop.loop(), [this] { return detached > 0; }));
        return ready > 0;
    }

    void onReady(AMQP::TcpConnection *connection) override
    {
        ++ready;
        connection->close();
    }
    void onError(AMQP::TcpConnection *, const char *message) override { errors.emplace_back(message); }
    void onDetached(AMQP::TcpConnection *) override { ++detached; }

    Norvander::Event::ThreadLoop loop;
    AMQP::Address address;
    RabbitMQ::LibEv handler;
    std::unique_ptr<AMQP::TcpConnection> connection;
    int ready = 0, detached = 0;
    std::vector<std::string> errors;
};

/// A certificate time as the report writes it, from the openssl tool.
std::string date(const std::string &certificate, const char *which)
{
    std::string command = "openssl x509 -noout -dateopt iso_8601 -" + std::string(which) + " -in " + certificate;
    FILE *pipe = popen(command.c_str(), "r");
    char line[128] = {};
    if (pipe == nullptr || fgets(line, sizeof line, pipe) == nullptr) return "unreadable";
    pclose(pipe);
    std::string text(line);
    // "notBefore=2026-12-27 10:11:04Z\n"
    return text.substr(text.find('=') + 1, 19);
}

class VerifierTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nodes.error, ""); }

    /// The report of a broker presenting `name`, from the headline to the last alternative name.
    std::vector<std::string> report(const Fixtures::RabbitMQ &node, const std::string &name,
                                    const std::vector<std::string> &subject, const std::string &issuer,
                                    const std::string &usage, const std::vector<std::string> &altnames)
    {
        std::vector<std::string> lines = {
            "The SSL certificate of amqps://guest@127.0.0.1:" + std::to_string(node.tlsPort) + "/ cannot be verified",
            "",
            " Certificate subject: ",
        };
        lines.insert(lines.end(), subject.begin(), subject.end());
        lines.insert(lines.end(), {
                                      " Certificate issuer: ",
                                      issuer,
                                      " Not before: " + date(nodes.certificate(name), "startdate"),
                                      " Not after: " + date(nodes.certificate(name), "enddate"),
                                      " Version: 3",
                                      " Key usage: " + usage,
                                  });
        for (const auto &altname : altnames)
            lines.push_back("Alt name: " + altname);
        return lines;
    }

    static std::string secure(const Fixtures::RabbitMQ &node)
    {
        return "amqps://guest:guest@127.0.0.1:" + std::to_string(node.tlsPort) + "/";
    }

    Nodes &nodes = Nodes::instance();
    DatabaseTest::Lines lines;
};

TEST_F(VerifierTest, PlainConnectionsAreNeverChecked)
{
    Owner owner(nodes.self->url(false), true);
    EXPECT_TRUE(owner.connect());
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_TRUE(lines.all().empty());
}

TEST_F(VerifierTest, AnAddressIsNamedByItsIpAlternativeName)
{
    Owner owner(secure(*nodes.address), true);
    EXPECT_TRUE(owner.connect()) << (owner.errors.empty() ? "" : owner.errors[0]);
    EXPECT_TRUE(lines.all().empty());
}

TEST_F(VerifierTest, ACertificateForOtherNamesIsReportedAndRefused)
{
    Owner owner(secure(*nodes.other), true);
    EXPECT_FALSE(owner.connect());
    EXPECT_EQ(owner.errors.size(), 1u);
    // the IP address among the alternative names gives no line; the two DNS names keep their order
    EXPECT_EQ(lines.all(), report(*nodes.other, "other",
                                  {"  common: broker.example", "  country: NL", "  organization: Kestrom Tests"},
                                  "  common: Kestrom Test CA", "160", {"broker.example", "mq.example"}));
    for (const auto &line : lines.all())
        EXPECT_EQ(line.find("guest:"), std::string::npos) << line;
}

TEST_F(VerifierTest, ACertificateForOtherNamesIsAcceptedAfterTheReportWhenVerifyingIsOff)
{
    Owner owner(secure(*nodes.other), false);
    EXPECT_TRUE(owner.connect()) << (owner.errors.empty() ? "" : owner.errors[0]);
    auto expected =
        report(*nodes.other, "other", {"  common: broker.example", "  country: NL", "  organization: Kestrom Tests"},
               "  common: Kestrom Test CA", "160", {"broker.example", "mq.example"});
    expected.push_back("However, Kestrom has been configured to accept this unverified connection anyway");
    EXPECT_EQ(lines.all(), expected);
    EXPECT_EQ(lines.starting("However", info).size(), 1u);
    EXPECT_EQ(lines.starting("The SSL certificate", warning).size(), 1u);
}

TEST_F(VerifierTest, ASelfSignedCertificateGoesOnWhenVerifyingIsOff)
{
    Owner owner(secure(*nodes.self), false);
    EXPECT_TRUE(owner.connect()) << (owner.errors.empty() ? "" : owner.errors[0]);
    // the report from its headline on: a line that an earlier test's connection logs late is not this report's
    auto logged = lines.all();
    const std::string headline =
        "The SSL certificate of amqps://guest@127.0.0.1:" + std::to_string(nodes.self->tlsPort) +
        "/ cannot be verified";
    auto start = std::find(logged.begin(), logged.end(), headline);
    ASSERT_NE(start, logged.end()) << testing::PrintToString(logged);
    std::vector<std::string> all(start, logged.end());
    ASSERT_EQ(all.size(), 11u) << testing::PrintToString(logged);
    // a name with a common name alone is that one line; without alternative names there is no "Alt name: "
    EXPECT_EQ(all[3], "  common: kestrom-self");
    EXPECT_EQ(all[5], "  common: kestrom-self");
    EXPECT_EQ(all[8], " Version: 3");
    EXPECT_EQ(all[9].rfind(" Key usage: ", 0), 0u);
    EXPECT_EQ(all[10], "However, Kestrom has been configured to accept this unverified connection anyway");
}

TEST_F(VerifierTest, ABrokerWithoutCertificateIsAcceptedOnlyWhenVerifyingIsOff)
{
    // an SSL object that never shook hands has no peer certificate
    Norvander::OpenSSL::SslContext context(true);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        Norvander::OpenSSL::Connection tls(context, fds[0], "broker.example");
        const std::string headline = "The SSL certificate of amqps://guest@broker.example/ cannot be verified";
        for (bool verify : {true, false})
        {
            lines.clear();
            Owner owner("amqps://guest:guest@broker.example/", verify);
            EXPECT_EQ(owner.handler.onSecured(nullptr, tls.ssl()), !verify);
            auto expected = std::vector<std::string>{headline, ""};
            if (!verify)
                expected.push_back("However, Kestrom has been configured to accept this unverified connection anyway");
            EXPECT_EQ(lines.all(), expected) << verify;
        }
    }
    close(fds[0]);
    close(fds[1]);
}

} // namespace
