#include "auth/accessrequest.h"
#include "auth/context.h"
#include "auth/operation.h"
#include "auth/radiusengine.h"
#include "dns/resolver/ip.h"
#include "fixtures/radiusserver.h"
#include "network/udpsocket.h"
#include "recorder.h"

#include <ev.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvander::Auth::Test
{
namespace
{

using Radius::AccessRequest;

/// A RADIUS server on loopback that answers as its mode says.
class Peer : public Network::UdpHandler
{
public:
    enum Mode
    {
        Silent,
        Accept,
        Reject,
        Challenge,
        WrongSecret,
        WrongIdentifierThenAccept,
        ShortThenAccept,
        BadLengthAccept,
        BadMessageAuthenticator,
        AcceptWithMessageAuthenticator,
    };

    Peer(Event::Loop *loop, Mode mode) : socket(loop, this, DNS::Ip("127.0.0.1"), 0), mode(mode) {}

    void onData(Network::UdpSocket *, const Network::NetAddress &sender, const char *data, long size) override
    {
        std::string request(data, size);
        packets.push_back(request);
        auto send = [&](const std::string &reply)
        { socket.write(sender.address(), sender.port(), reply.data(), reply.size()); };
        switch (mode)
        {
        case Silent:
            return;
        case Accept:
            return send(reply(request, 2, secret, ""));
        case Reject:
            return send(reply(request, 3, secret, ""));
        case Challenge:
            return send(reply(request, 11, secret, ""));
        case WrongSecret:
            return send(reply(request, 2, "other", ""));
        case WrongIdentifierThenAccept:
        {
            std::string stray = reply(request, 2, secret, "");
            stray[1] = static_cast<char>(stray[1] + 1);
            send(stray);
            return send(reply(request, 2, secret, ""));
        }
        case ShortThenAccept:
            send(reply(request, 2, secret, "").substr(0, 19));
            return send(reply(request, 2, secret, ""));
        case BadLengthAccept:
        {
            std::string r = reply(request, 2, secret, "", 200);
            return send(r);
        }
        case BadMessageAuthenticator:
            return send(reply(request, 2, secret, std::string(16, 'x'), 0, true));
        case AcceptWithMessageAuthenticator:
        {
            // Signed over the reply with the Request Authenticator in place and its own value zeroed.
            std::string unsigned_ = reply(request, 2, secret, "", 0, true);
            unsigned_.replace(4, 16, request.substr(4, 16));
            return send(reply(request, 2, secret, AccessRequest::hmac(secret, unsigned_), 0, true));
        }
        }
    }

    /// A reply with a right Response Authenticator; `ma` as a Message-Authenticator value (computed when empty and
    /// `withMa`).
    static std::string reply(const std::string &request, char code, const std::string &key, const std::string &ma,
                             int length = 0, bool withMa = false)
    {
        std::string attributes;
        if (withMa || !ma.empty()) attributes = std::string("\x50\x12", 2) + (ma.empty() ? std::string(16, '\0') : ma);
        std::string r;
        r += code;
        r += request[1];
        size_t total = length ? length : 20 + attributes.size();
        r += static_cast<char>(total >> 8);
        r += static_cast<char>(total & 0xff);
        r += request.substr(4, 16);
        r += attributes;
        std::string authenticator = AccessRequest::md5(r.substr(0, 4) + request.substr(4, 16) + r.substr(20) + key);
        r.replace(4, 16, authenticator);
        return r;
    }

    uint16_t port() const { return socket.address().port(); }

    Network::UdpSocket socket;
    Mode mode;
    std::string secret = "s3cret";
    std::vector<std::string> packets;
};

class RadiusEngineTest : public ::testing::Test
{
protected:
    /// With `cancelInside` the handler cancels the operation from inside its verdict.
    std::vector<std::string> check(Peer::Mode mode, const char *password = "pw", bool cancelInside = false)
    {
        Peer peer(&loop, mode);
        Recorder recorder;
        Context context(&loop, ("radius://nas1:s3cret@127.0.0.1:" + std::to_string(peer.port())).c_str());
        Operation *operation = context.authenticate("alice", password, &recorder);
        if (cancelInside) recorder.cancelOnVerdict = operation;
        runUntil([&] { return !recorder.verdicts.empty(); });
        packets = peer.packets;
        return recorder.verdicts;
    }

    /// The peer's socket keeps the loop alive, so run it only until the condition holds or time is up.
    void runUntil(const std::function<bool()> &done, double seconds = 5.0)
    {
        Auth::Test::runUntil(&loop, done, seconds);
    }

    /// The value of the first attribute of the type in a packet.
    static std::string attribute(const std::string &packet, unsigned char type)
    {
        for (size_t offset = 20; offset + 2 <= packet.size(); offset += static_cast<unsigned char>(packet[offset + 1]))
            if (static_cast<unsigned char>(packet[offset]) == type)
                return packet.substr(offset + 2, static_cast<unsigned char>(packet[offset + 1]) - 2);
        return "";
    }

    Event::ThreadLoop loop;
    std::vector<std::string> packets;
};

TEST_F(RadiusEngineTest, AddressParsing)
{
    struct Case
    {
        const char *address, *error;
    };
    const Case cases[] = {
        {"radius://nas:secret@127.0.0.1", nullptr},
        {"RADIUS://nas:se:cret@127.0.0.1:1645", nullptr},
        {"radius://", "cannot parse radius URL, missing shared secret"},
        {"radius://nas:secret", "cannot parse radius URL, missing shared secret"},
        {"radius://nas@host:1812", "cannot parse radius URL, missing identifier:secret combination"},
        {"radius://nas:@127.0.0.1", "cannot parse radius URL, missing shared secret"},
        {"radius://nas:se@cret@127.0.0.1", nullptr},
    };
    for (const auto &c : cases)
    {
        try
        {
            Context context(&loop, c.address);
            EXPECT_EQ(c.error, nullptr) << c.address;
        }
        catch (const std::runtime_error &error)
        {
            ASSERT_NE(c.error, nullptr) << c.address << ": " << error.what();
            EXPECT_STREQ(error.what(), c.error);
            EXPECT_EQ(std::string(error.what()).find("secret@"), std::string::npos);
        }
    }
    // A secret may hold '@': none of it must end up read as the host.
    EXPECT_EQ(Radius::Engine(&loop, "radius://nas:se@cret@127.0.0.1").secret(), "se@cret");
}

TEST_F(RadiusEngineTest, Verdicts)
{
    struct Case
    {
        const char *what;
        Peer::Mode mode;
        const char *verdict;
    };
    const Case cases[] = {
        {"accept with a right authenticator", Peer::Accept, "alice:ok"},
        {"reject", Peer::Reject, "alice:no"},
        {"challenge refuses", Peer::Challenge, "alice:no"},
        {"accept signed with another secret", Peer::WrongSecret, "alice:no"},
        {"stray identifier is ignored", Peer::WrongIdentifierThenAccept, "alice:ok"},
        {"short datagram is ignored", Peer::ShortThenAccept, "alice:ok"},
        {"length field is not trusted", Peer::BadLengthAccept, "alice:ok"},
        {"wrong Message-Authenticator", Peer::BadMessageAuthenticator, "alice:no"},
        {"right Message-Authenticator", Peer::AcceptWithMessageAuthenticator, "alice:ok"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check(c.mode), std::vector<std::string>{c.verdict}) << c.what;
    EXPECT_EQ(check(Peer::Accept, "pw", true), std::vector<std::string>{"alice:ok"}) << "cancelled inside the verdict";
}

TEST_F(RadiusEngineTest, SilenceGetsThreeIdenticalPacketsThenRefusal)
{
    double start = ev_time();
    EXPECT_EQ(check(Peer::Silent), std::vector<std::string>{"alice:no"});
    EXPECT_GE(ev_time() - start, 1.4);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1], packets[0]);
    EXPECT_EQ(packets[2], packets[0]);
}

TEST_F(RadiusEngineTest, RequestLayout)
{
    struct Case
    {
        std::string password;
        size_t hidden;
    };
    const Case cases[] = {{"", 16}, {std::string(16, 'p'), 16}, {std::string(17, 'p'), 32}};
    for (const auto &c : cases)
    {
        check(Peer::Accept, c.password.c_str());
        ASSERT_EQ(packets.size(), 1u);
        const std::string &p = packets[0];
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(p[2]) << 8 | static_cast<unsigned char>(p[3])),
                  p.size());
        EXPECT_EQ(attribute(p, 1), "alice");
        EXPECT_EQ(attribute(p, 32), "nas1");
        EXPECT_EQ(attribute(p, 61), std::string("\0\0\0\5", 4));
        std::string hidden = attribute(p, 2);
        ASSERT_EQ(hidden.size(), c.hidden) << c.password.size();
        // Unhide as a server does.
        std::string plain, previous = p.substr(4, 16);
        for (size_t offset = 0; offset < hidden.size(); offset += 16)
        {
            std::string mask = AccessRequest::md5("s3cret" + previous);
            for (size_t i = 0; i < 16; ++i)
                plain += static_cast<char>(hidden[offset + i] ^ mask[i]);
            previous = hidden.substr(offset, 16);
        }
        EXPECT_EQ(plain.substr(0, plain.find('\0')), c.password);
        // Message-Authenticator: HMAC-MD5 over the packet with its own value zeroed.
        std::string ma = attribute(p, 80);
        ASSERT_EQ(ma.size(), 16u);
        std::string zeroed = p;
        zeroed.replace(zeroed.find(ma), 16, std::string(16, '\0'));
        EXPECT_EQ(AccessRequest::hmac("s3cret", zeroed), ma);
    }
}

TEST_F(RadiusEngineTest, HmacMatchesKnownVector)
{
    // RFC 2104's second test case.
    std::string digest = AccessRequest::hmac("Jefe", "what do ya want for nothing?");
    EXPECT_EQ(digest, std::string("\x75\x0c\x78\x3e\x6a\xb0\xb5\x03\xea\xa8\x6e\x31\x0a\x5d\xb7\x38", 16));
}

TEST_F(RadiusEngineTest, OversizedValuesAndCancel)
{
    Peer peer(&loop, Peer::Accept);
    Recorder recorder;
    Context context(&loop, ("radius://nas1:s3cret@127.0.0.1:" + std::to_string(peer.port())).c_str());
    context.authenticate("alice", std::string(129, 'p').c_str(), &recorder);
    context.authenticate(std::string(254, 'u').c_str(), "pw", &recorder);
    context.authenticate("bob", "pw", &recorder)->cancel();
    // Long enough for the cancelled request's reply to come back and be dropped.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder.verdicts.size(), 2u);
    for (const auto &verdict : recorder.verdicts)
        EXPECT_EQ(verdict.substr(verdict.size() - 3), ":no");
    // Only the cancelled check reached the server; the oversized ones were refused unsent.
    EXPECT_EQ(peer.packets.size(), 1u);
}

TEST_F(RadiusEngineTest, RealServer)
{
    Fixtures::RadiusServer::ensure();
    struct Case
    {
        const char *what, *secret, *user, *password, *verdict;
    };
    const Case cases[] = {
        {"right password", "s3cret", "alice", "alicepw", "alice:ok"},
        {"wrong password", "s3cret", "alice", "wrong", "alice:no"},
        {"unknown user", "s3cret", "mallory", "alicepw", "mallory:no"},
        {"wrong shared secret", "other", "alice", "alicepw", "alice:no"},
    };
    for (const auto &c : cases)
    {
        Recorder recorder;
        std::string address = std::string("radius://kestrom:") + c.secret + "@" + Fixtures::RadiusServer::address +
                              ":" + std::to_string(Fixtures::RadiusServer::port);
        Context context(&loop, address.c_str());
        context.authenticate(c.user, c.password, &recorder);
        ev_run(loop.loop(), 0);
        EXPECT_EQ(recorder.verdicts, std::vector<std::string>{c.verdict}) << c.what;
    }
}

} // namespace
} // namespace Norvander::Auth::Test
