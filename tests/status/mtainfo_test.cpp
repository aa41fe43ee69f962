// The facts of a sending identity and how an external MTA's connections are made: the facts' names, the address
// mapping, which messages a NAT gateway carries, and the three proxy handshakes against the real proxies.
#include "../email/message.h"
#include "email/message.h"
#include "fixtures/proxyservers.h"
#include "local/externalmta.h"
#include "network/loop.h"
#include "network/peeraddress.h"
#include "network/proxyheader.h"
#include "network/rawpeer.h"
#include "network/recorder.h"
#include "smtp/handshake.h"
#include "status/base/deliverable.h"
#include "status/mtas/mtainfo.h"
#include "status/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Fixtures::ProxyServers;
using Norvander::Dns::IpAddress;
using Norvander::Dns::IpRange;
using Testing::Recorder;
using Testing::Server;

Local::ExternalMta external(Local::ExternalMta::Protocol protocol, const char *bind, const char *connect, uint16_t port,
                            const char *range = "192.0.2.7")
{
    return Local::ExternalMta(1, nullptr, IpRange(range, strlen(range)), protocol, IpAddress(bind), connect, port);
}

// Without a host name the facts fall back to an address literal. The two forms differ for IPv6:
// the host name is "[2001:db8::7]" while the postmaster's domain carries the tag,
// "[IPv6:2001:db8::7]". A configured text that is itself an address, even in capitals, ends in the
// same canonical literal instead of being used as a name.
TEST(MtaInfo, FactsFromALookupFailureANameOrAnAnswer)
{
    struct Row
    {
        const char *shows;
        // Held through the base type, so the external MTA's facts in the last row pass through
        // exactly the same checks as the plain ones.
        std::shared_ptr<Status::MtaInfo> facts;
        const char *hostname, *postmaster, *addresses;
        // The expected error is the one given to the constructor; facts made from a configured
        // text or from a lookup's answer report NoError.
        Norvander::Dns::Error state;
        // True just for the rows built from a configured text with the flag set; a name that came
        // from a lookup is not fixed.
        bool fixed;
    } rows[] = {
        {"a name that does not exist",
         std::make_shared<Status::MtaInfo>(IpAddress("192.0.2.7"), Norvander::Dns::Error(4)), "[192.0.2.7]",
         "postmaster@[192.0.2.7]", R"([ "192.0.2.7" ])", Norvander::Dns::Error(4), false},
        {"a temporary failure for IPv6",
         std::make_shared<Status::MtaInfo>(IpAddress("2001:db8::7"), Norvander::Dns::Error(2)), "[2001:db8::7]",
         "postmaster@[IPv6:2001:db8::7]", R"([ "2001:db8::7" ])", Norvander::Dns::Error(2), false},
        {"a configured address in capitals is canonical",
         std::make_shared<Status::MtaInfo>(IpAddress("2001:db8::7"), "2001:DB8::7", true), "[2001:db8::7]",
         "postmaster@[IPv6:2001:db8::7]", R"([ "2001:db8::7" ])", Norvander::Dns::Error::NoError, true},
        {"a configured host name", std::make_shared<Status::MtaInfo>(IpAddress("192.0.2.7"), "mail.example.com", true),
         "mail.example.com", "postmaster@mail.example.com", R"([ "192.0.2.7" ])", Norvander::Dns::Error::NoError, true},
        {"a lookup answer",
         std::make_shared<Status::MtaInfo>(IpAddress("192.0.2.7"), Norvander::Dns::Hostname("a.test"), false), "a.test",
         "postmaster@a.test", R"([ "192.0.2.7" ])", Norvander::Dns::Error::NoError, false},
        {"an external MTA's facts from a failure",
         std::make_shared<Status::ExternalMtaInfo>(IpAddress("192.0.2.7"), Norvander::Dns::Error(5),
                                                   external(Local::ExternalMta::socks, "0.0.0.0", "127.0.44.1", 1080)),
         "[192.0.2.7]", "postmaster@[192.0.2.7]", R"([ "192.0.2.7" ])", Norvander::Dns::Error(5), false},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        EXPECT_STREQ(row.facts->hostname().utf8(), row.hostname);
        EXPECT_EQ(row.facts->postmaster().local.text, "postmaster");
        EXPECT_EQ(row.facts->postmaster().utf8, row.postmaster);
        // This compares the library's own text, so the expected strings keep the blanks it puts
        // inside the brackets.
        EXPECT_EQ(row.facts->addresses().str(), row.addresses);
        EXPECT_EQ(row.facts->state(), row.state);
        EXPECT_EQ(row.facts->fixed(), row.fixed);
    }
}

// Plain facts give back whatever address and port they are asked about, while an external MTA's
// facts put the record's values in their place. The caller asks both in the same way and needs no
// case of its own.
TEST(MtaInfo, AddressesAndPortsOfAnExternalMta)
{
    IpAddress own("192.0.2.7"), remote("198.51.100.1"), remote6("2001:db8::1");
    Status::MtaInfo local(own, Norvander::Dns::Error(4));
    EXPECT_EQ(local.bind(own), own);
    EXPECT_EQ(local.connect(remote), remote);
    EXPECT_EQ(local.port(25), 25);
    EXPECT_FALSE(local.viaproxy());
    // False tells the caller that there is no handshake to wait for. With plain facts nothing is
    // said on the connection first, which is why the test can pass neither a socket nor a handler.
    EXPECT_FALSE(local.handshake(nullptr, own, remote, 25, nullptr));

    Status::ExternalMtaInfo socks(own, Norvander::Dns::Error(4),
                                  external(Local::ExternalMta::socks, "127.0.0.2", "127.0.44.1", 1080));
    EXPECT_EQ(socks.bind(own), IpAddress("127.0.0.2"));
    EXPECT_EQ(socks.connect(remote), IpAddress("127.0.44.1")) << "the proxy, whatever the remote";
    EXPECT_EQ(socks.connect(remote6), IpAddress("127.0.44.1"));
    // The socket goes to the record's port 1080 and not to 25, so the remote server's real address
    // and port have to reach the proxy through handshake(), which takes them as separate
    // arguments.
    EXPECT_EQ(socks.port(25), 1080);
    // This does not answer whether the connection goes to a proxy: it is false for a SOCKS record,
    // which does connect to one, and true for the haproxy record at the end of the test.
    EXPECT_FALSE(socks.viaproxy());

    // With an empty connect address the remote server's own address is used, but the port still
    // comes from the record: asked for 587, the facts answer 25.
    Status::ExternalMtaInfo nat(own, Norvander::Dns::Error(4), external(Local::ExternalMta::nat, "10.0.0.7", "", 25));
    EXPECT_EQ(nat.connect(remote), remote) << "no connect address";
    EXPECT_EQ(nat.port(587), 25);
    EXPECT_EQ(nat.bind(own), IpAddress("10.0.0.7"));
    EXPECT_FALSE(nat.handshake(nullptr, own, remote, 25, nullptr));

    Status::ExternalMtaInfo haproxy(own, Norvander::Dns::Error(4),
                                    external(Local::ExternalMta::haproxy, "0.0.0.0", "127.0.44.1", 8444));
    EXPECT_TRUE(haproxy.viaproxy());
}

// What decides is the port a message would go to, compared with the NAT record's port 25. It comes
// from the message's smarthost, else from the configured one, else it is the default 25. Numbers
// are cut to 16 bits, so 65561 - 65536 = 25 passes, and true becomes port 1 and fails. A smarthost
// without a host name is ignored together with its port, so its 587 does no harm.
TEST(MtaInfo, ANatGatewayCarriesOnlyPort25)
{
    struct Row
    {
        const char *shows;
        std::vector<std::string> arguments;
        const char *record;
        bool usable;
    } rows[] = {
        {"no smarthost", {}, R"({"recipient":"a@example.com"})", true},
        {"port 587", {}, R"({"smarthost":{"hostname":"relay.example","port":587}})", false},
        {"the string 25", {}, R"({"smarthost":{"hostname":"relay.example","port":"25"}})", true},
        {"true is port 1", {}, R"({"smarthost":{"hostname":"relay.example","port":true}})", false},
        {"false is the default", {}, R"({"smarthost":{"hostname":"relay.example","port":false}})", true},
        {"a real number is truncated", {}, R"({"smarthost":{"hostname":"relay.example","port":25.9}})", true},
        {"65561 is 25 in 16 bits", {}, R"({"smarthost":{"hostname":"relay.example","port":65561}})", true},
        {"zero is the default", {}, R"({"smarthost":{"hostname":"relay.example","port":0}})", true},
        {"another type is the default", {}, R"({"smarthost":{"hostname":"relay.example","port":[587]}})", true},
        {"no port member", {}, R"({"smarthost":{"hostname":"relay.example"}})", true},
        {"a smarthost without a name", {}, R"({"smarthost":{"port":587}})", true},
        {"the configured smarthost's port",
         {"--smarthost=relay.example", "--smarthost-port=2525"},
         R"({"recipient":"a@example.com"})",
         false},
        {"the configured smarthost on the default port", {"--smarthost=relay.example"}, R"({})", true},
    };
    IpAddress own("192.0.2.7");
    Status::ExternalMtaInfo nat(own, Norvander::Dns::Error(4), external(Local::ExternalMta::nat, "10.0.0.7", "", 25));
    // The SOCKS and the plain facts are the counterparts: they accept the same messages in each
    // row, port 587 included, which shows that the port rule belongs to the NAT record.
    Status::ExternalMtaInfo socks(own, Norvander::Dns::Error(4),
                                  external(Local::ExternalMta::socks, "0.0.0.0", "127.0.44.1", 1080));
    Status::MtaInfo local(own, Norvander::Dns::Error(4));
    EmailTest::Recorder handler;
    // Settings are built once for each distinct list of options and shared by the rows with that
    // list: the thirteen rows need three. The map lives outside the loop, so the configuration a
    // message refers to outlives that message.
    std::map<std::vector<std::string>, std::unique_ptr<Tests::Settings>> configurations;
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        // The lookup inserts an empty pointer for a list not seen before, and the next line fills
        // it.
        auto &made = configurations[row.arguments];
        if (made == nullptr) made = std::make_unique<Tests::Settings>(row.arguments);
        Tests::Settings &settings = *made;
        auto message =
            std::make_shared<Email::Message>(&handler, settings.config->rabbit(), settings.config->email(),
                                             double(Tests::Settings::now), Norvander::JSON::parse(row.record), 1, 0);
        Email::Deliverable deliverable(message, nullptr);
        EXPECT_EQ(nat.usable(deliverable), row.usable);
        EXPECT_TRUE(socks.usable(deliverable));
        EXPECT_TRUE(local.usable(deliverable));
        message->processed = true;
    }
}

/// Where the handshake of a proxy ends.
class Outcome : public Net::HandshakeHandler
{
public:
    // Both ways of ending set done, so a test can wait for that one flag without hanging until its
    // timeout on a failure, and then read completed to learn which way it was.
    void onCompleted() override { done = completed = true; }
    void onFailed(const char *description) override
    {
        done = true;
        // Kept as a string of its own, because the text is read for the test's message after the
        // callback has returned.
        error = description;
    }
    bool done = false, completed = false;
    std::string error;
};

/// Connects as the SMTP client does: to the facts' connect address and port, then the handshake.
struct Connection
{
    // The facts choose where the socket goes, but the handshake gets the remote address and port
    // unchanged, since that is the destination a proxy has to be told. The handshake starts after
    // the loop has reported the connection, as it writes to the socket.
    Connection(Testing::Loop &loop, const Status::MtaInfo &facts, const IpAddress &own, const IpAddress &remote,
               unsigned short port)
        : socket(&loop, &client)
    {
        EXPECT_TRUE(socket.connect(facts.connect(remote), facts.port(port), 2.0));
        EXPECT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
        // True means that the proxy's answer is still to come and will reach outcome; false means
        // that the caller may start talking at once.
        waits = facts.handshake(&socket, own, remote, port, &outcome);
    }
    // Declared before the socket, which takes its address on construction, so the recorder exists
    // first and is destroyed after it.
    Recorder client;
    Norvander::Network::TcpSocket socket;
    Outcome outcome;
    bool waits = false;
};

TEST(MtaInfo, HandshakesThroughTheProxies)
{
    // Has to come before any connection, since the records below name the fixed ports 1080, 8888
    // and 8444 at the fixture's address.
    ProxyServers::ensure();
    Testing::Loop loop;
    IpAddress own("192.0.2.7"), proxy(ProxyServers::address);

    Server echo(&loop, true);
    Status::ExternalMtaInfo socks(own, Norvander::Dns::Error(4),
                                  external(Local::ExternalMta::socks, "0.0.0.0", ProxyServers::address, 1080));
    // The remote is the echo server's address and port while the socket itself goes to port 1080.
    // Text that comes back can therefore have got there only if the proxy took the destination
    // from the handshake.
    Connection viaSocks(loop, socks, own, IpAddress("127.0.0.1"), echo.port);
    EXPECT_TRUE(viaSocks.waits);
    ASSERT_TRUE(loop.runUntil([&] { return viaSocks.outcome.done; }, 10.0));
    EXPECT_TRUE(viaSocks.outcome.completed) << viaSocks.outcome.error;
    viaSocks.socket.write("through socks", 13, true);
    EXPECT_TRUE(loop.runUntil([&] { return viaSocks.client.data == "through socks"; }));

    Server target(&loop, true, ProxyServers::httpTarget, ProxyServers::address);
    Status::ExternalMtaInfo http(own, Norvander::Dns::Error(4),
                                 external(Local::ExternalMta::http, "0.0.0.0", ProxyServers::address, 8888));
    Connection viaHttp(loop, http, own, proxy, ProxyServers::httpTarget);
    EXPECT_TRUE(viaHttp.waits);
    ASSERT_TRUE(loop.runUntil([&] { return viaHttp.outcome.done; }, 10.0));
    EXPECT_TRUE(viaHttp.outcome.completed) << viaHttp.outcome.error;
    viaHttp.socket.write("through http", 12, true);
    EXPECT_TRUE(loop.runUntil([&] { return viaHttp.client.data == "through http"; }));

    // haproxy takes our header and tells its backend about the MTA's own address.
    Server backend(&loop, false, ProxyServers::acceptProxyBackend, ProxyServers::address);
    // Empty until the backend accepts a connection, because the header reader needs that
    // connection's socket.
    std::optional<Norvander::Network::ProxyHeader> relayed;
    // Set before the client connects: the client's constructor already runs the loop, so haproxy
    // may reach the backend during it. The reader has to be on the socket first to take the header
    // off before the SMTP bytes.
    backend.onAccepted = [&](Server::Peer &peer) { relayed.emplace(peer.socket.get(), 2.0); };
    Status::ExternalMtaInfo haproxy(own, Norvander::Dns::Error(4),
                                    external(Local::ExternalMta::haproxy, "0.0.0.0", ProxyServers::address, 8444));
    Connection viaHaproxy(loop, haproxy, own, proxy, ProxyServers::acceptProxy);
    EXPECT_FALSE(viaHaproxy.waits) << "SMTP starts at once";
    viaHaproxy.socket.write("EHLO", 4, true);
    ASSERT_TRUE(loop.runUntil([&] { return !backend.peers.empty(); }));
    ASSERT_TRUE(relayed.has_value());
    // The address comes from the relayed header and not from the socket, whose other end is
    // haproxy; it must be the MTA's own 192.0.2.7.
    EXPECT_EQ(Norvander::Network::PeerAddress(*relayed).address(), own);
    auto &peer = backend.peers.back().recorder;
    // Exactly the four bytes sent: had the header not been consumed, it would stand in front of
    // them.
    EXPECT_TRUE(loop.runUntil([&] { return peer.data == "EHLO"; }));
}

TEST(MtaInfo, TheProxyHeaderIsWrittenWhole)
{
    struct Row
    {
        const char *own, *remote, *any;
        // The header's length in PROXY protocol version 2: 16 fixed bytes, then two addresses and
        // two 2-byte ports. For IPv4 that is 16 + 8 + 4 = 28, for IPv6 16 + 32 + 4 = 52.
        size_t bytes;
    } rows[] = {{"192.0.2.7", "198.51.100.1", "0.0.0.0", 28}, {"2001:db8::7", "2001:db8::1", "::", 52}};
    for (const auto &row : rows)
    {
        Testing::Loop loop;
        Testing::RawPeer peer;
        Status::ExternalMtaInfo facts(IpAddress(row.own), Norvander::Dns::Error(4),
                                      external(Local::ExternalMta::haproxy, row.any, "127.0.0.1", peer.port, row.own));
        Recorder client;
        Norvander::Network::TcpSocket socket(&loop, &client);
        ASSERT_TRUE(socket.connect(IpAddress("127.0.0.1"), facts.port(25), 2.0));
        ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
        ASSERT_TRUE(peer.accept());
        EXPECT_FALSE(facts.handshake(&socket, IpAddress(row.own), IpAddress(row.remote), 25, nullptr));
        // One marker byte right after the handshake. Reading 28 + 1 or 52 + 1 bytes and finding
        // the marker last shows that the header was neither short nor long and that it went out
        // ahead of the data.
        socket.write("!", 1, true);
        std::string wire = peer.read(row.bytes + 1);
        ASSERT_EQ(wire.size(), row.bytes + 1) << row.own;
        EXPECT_EQ(wire.back(), '!');
        // Twelve bytes of signature fill positions 0 to 11, so position 12 holds the version in
        // its high half and the command in its low half.
        EXPECT_EQ(static_cast<unsigned char>(wire[12]), 0x21) << "version 2, PROXY";
    }
}

// A NAT gateway's facts: the socket leaves from the gateway's bind address and reaches the connect address on the
// record's port, whatever the remote server and its port.
TEST(MtaInfo, ANatConnectionBindsAndConnectsAsTheRecordSays)
{
    Testing::Loop loop;
    // Port 0 lets the system choose a free port, which then goes into the record as gateway.port.
    Server gateway(&loop, false, 0, "127.0.100.11");
    Status::ExternalMtaInfo nat(IpAddress("192.0.2.7"), Norvander::Dns::Error(4),
                                external(Local::ExternalMta::nat, "127.0.100.10", "127.0.100.11", gateway.port));
    Recorder client;
    Norvander::Network::TcpSocket socket(&loop, &client);
    IpAddress own("192.0.2.7"), remote("198.51.100.1");
    ASSERT_TRUE(socket.connect(nat.bind(own), nat.connect(remote), nat.port(25), 2.0));
    // Waits for both ends, because the client can be connected before the gateway has accepted,
    // and the last check reads the accepted peer.
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected") && !gateway.peers.empty(); }));
    EXPECT_FALSE(nat.handshake(&socket, own, remote, 25, nullptr)) << "SMTP starts at once";
    EXPECT_EQ(Norvander::Network::PeerAddress(gateway.peers.back().socket.get()).address(), IpAddress("127.0.100.10"));
}

} // namespace
