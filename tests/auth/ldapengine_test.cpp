#include "auth/bindrequest.h"
#include "auth/bindresponse.h"
#include "auth/context.h"
#include "auth/ldapengine.h"
#include "auth/operation.h"
#include "fixtures/ldapserver.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/watcher.h"
#include "network/buffer.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"
#include "openssl/sslcontext.h"
#include "recorder.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvander::Auth::Test
{
namespace
{

using Fixtures::LdapServer;
using namespace Ldap;

/// Bytes from hexadecimal pairs; spaces are left out, quoted text is taken as it stands.
std::string bytes(const std::string &text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == ' ') continue;
        if (text[i] == '\'')
        {
            size_t end = text.find('\'', i + 1);
            result += text.substr(i + 1, end - i - 1);
            i = end;
            continue;
        }
        result += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        ++i;
    }
    return result;
}

std::string hex(const std::string &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : data)
        text += std::string{digits[c >> 4], digits[c & 15], ' '};
    return text;
}

const std::string unbind = bytes("30 08 02 04 00 00 00 02 42 00");
const std::string accept = bytes("30 0c 02 01 01 61 07 0a 01 00 04 00 04 00");

/**
 * A directory server on loopback that sends its pieces, one every 20 ms, once
 * a request came in; it closes after an unbind, or after its pieces when told
 * to hang up. With a TLS context it runs TLS from the start.
 */
class Peer : public Network::TcpHandler, private Event::TimerHandler
{
public:
    Peer(Event::Loop *loop, std::vector<std::string> pieces, bool hangUp = false,
         const OpenSSL::SslContext *tls = nullptr)
        : _loop(loop), _pieces(std::move(pieces)), _hangUp(hangUp), _tls(tls), _listening(loop, this),
          _timer(nullptr, 0.02, 0.02, this)
    {
        EXPECT_TRUE(_listening.listen(DNS::Ip(LdapServer::address), 0, false));
        port = Network::SocketAddress(&_listening).port();
    }

    std::string address(const char *scheme = "ldap", const char *host = LdapServer::address) const
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/dc=test";
    }

    void onConnect(Network::TcpSocket *listening) override
    {
        ++accepted;
        _client = std::make_unique<Network::TcpSocket>(_loop, listening, this);
        if (_tls)
        {
            EXPECT_TRUE(_client->startTls(*_tls, 5.0, nullptr));
        }
    }
    void onData(Network::TcpSocket *, Network::Buffer *buffer) override
    {
        received.append(buffer->begin(), buffer->end());
        buffer->shrink(buffer->size());
        if (received.size() >= unbind.size() && received.substr(received.size() - unbind.size()) == unbind)
            _client->close();
        else if (!_timer.loop())
            _timer.start(_loop->loop());
    }
    void onLost(Network::TcpSocket *) override { closed = true; }
    void onClosed(Network::TcpSocket *) override { closed = true; }

    uint16_t port = 0;
    int accepted = 0;
    bool closed = false;
    std::string received;

private:
    using TimerHandler::onExpired;
    void onExpired() override
    {
        if (_next < _pieces.size())
        {
            const std::string &piece = _pieces[_next++];
            _client->write(piece.data(), piece.size());
            return;
        }
        _timer.stop();
        if (_hangUp) _client->close();
    }

    Event::Loop *_loop;
    std::vector<std::string> _pieces;
    size_t _next = 0;
    bool _hangUp;
    const OpenSSL::SslContext *_tls;
    Network::TcpSocket _listening;
    std::unique_ptr<Network::TcpSocket> _client;
    Event::TimerWatcher _timer;
};

class LdapEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // As in the server: writes to a peer that has gone must not kill the process.
        signal(SIGPIPE, SIG_IGN);
        // Before any TLS context exists, so that the test CA is the trusted one.
        LdapServer::ensure();
        // The certificate's name and a second name of the same server resolve from a private hosts file.
        Fixtures::SystemFiles::install("nameserver 127.0.47.1\noptions timeout:1 attempts:1\n",
                                       std::string(LdapServer::address) + " " + LdapServer::name +
                                           " elsewhere.example.com\n::1 " + LdapServer::name +
                                           " elsewhere.example.com\n");
    }

    /// One check through a context, run until its verdict or `seconds`.
    std::vector<std::string> check(const std::string &address, const char *user, const char *password,
                                   double seconds = 5.0)
    {
        Recorder recorder;
        Context context(&loop, address.c_str());
        context.authenticate(user, password, &recorder);
        runUntil(
            &loop, [&] { return !recorder.verdicts.empty(); }, seconds);
        return recorder.verdicts;
    }

    Event::ThreadLoop loop;
};

TEST_F(LdapEngineTest, LengthEncodings)
{
    struct Case
    {
        size_t length;
        const char *encoded;
    };
    const Case cases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "81 80"},
        {200, "81 c8"},
        {255, "81 ff"},
        {256, "82 01 00"},
        {65535, "82 ff ff"},
        {65536, "83 01 00 00"},
        {0x1000000, "84 01 00 00 00"},
    };
    for (const auto &c : cases)
    {
        AsnLength length(c.length);
        EXPECT_EQ(hex(length.encoded()), hex(bytes(c.encoded))) << c.length;
        AsnLength decoded(length.encoded() + "rest");
        EXPECT_EQ(decoded.length(), c.length);
        EXPECT_EQ(decoded.size(), length.encoded().size());
    }
}

TEST_F(LdapEngineTest, MessageEncodings)
{
    struct Case
    {
        const char *what;
        std::string encoded, expected;
    };
    const std::string password(200, 'p');
    const Case cases[] = {
        {"short bind", BindRequest(1, DistinguishedName("alice", ""), "pw").bytes(),
         bytes("30 1d 02 04 00 00 00 01 60 15 02 04 00 00 00 03 04 09 'uid=alice' 80 02 'pw'")},
        {"200-byte password: long forms all the way up",
         BindRequest(1, DistinguishedName("alice", ""), password).bytes(),
         bytes("30 81 e5 02 04 00 00 00 01 60 81 dc 02 04 00 00 00 03 04 09 'uid=alice' 80 81 c8") + password},
        {"unbind", UnbindRequest().bytes(), unbind},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(c.encoded), hex(c.expected)) << c.what;
}

TEST_F(LdapEngineTest, DistinguishedNames)
{
    struct Case
    {
        const char *user, *base, *dn;
    };
    const Case cases[] = {
        {"alice", "ou=people,dc=x", "uid=alice,ou=people,dc=x"},
        {"alice", "", "uid=alice"},
        {"o,brien+admin", "dc=x", "uid=o\\,brien\\+admin,dc=x"},
        {"a\"b;c<d>e\\f", "", "uid=a\\\"b\\;c\\<d\\>e\\\\f"},
        {" #lead", "", "uid=\\ #lead"},
        {"#x", "", "uid=\\#x"},
        {"trail ", "", "uid=trail\\ "},
        {"in side#", "", "uid=in side#"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DistinguishedName(c.user, c.base).str(), c.dn) << c.user;
}

TEST_F(LdapEngineTest, DecodingErrors)
{
    struct Case
    {
        const char *what;
        std::string data;
        const char *error;
    };
    const Case cases[] = {
        {"empty", "", "unexpected end while parsing tag"},
        {"not a message", bytes("31 0c"), "unexpected tag 49, expected 48"},
        {"five length bytes", bytes("30 85 00 00 00 00 0c"), "only up to 4 bytes supported"},
        {"length cut short", bytes("30 82 00"), "unexpected end while parsing length"},
        {"messageID over four bytes", bytes("30 0d 02 05 01 02 03 04 05 61 00"), "malformed integer"},
        {"resultCode cut short", bytes("30 0c 02 01 01 61 07 0a 02 00"), "unexpected end while parsing integer"},
        {"extended response", bytes("30 0c 02 01 00 78 07 0a 01 00 04 00 04 00"), "unexpected tag 120, expected 97"},
        {"messageID past the message", bytes("30 02 02 01 01 61 07 0a 01 00 04 00 04 00"),
         "element longer than the one around it"},
        {"BindResponse past the message", bytes("30 0b 02 01 01 61 07 0a 01 00 04 00 04 00"),
         "element longer than the one around it"},
        {"resultCode past the BindResponse", bytes("30 0c 02 01 01 61 00 0a 01 00 04 00 04 00"),
         "element longer than the one around it"},
    };
    for (const auto &c : cases)
    {
        try
        {
            BindResponse response(c.data);
            ADD_FAILURE() << c.what << " decoded";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.what;
        }
    }
    BindResponse response(bytes("30 84 00 00 00 12 02 01 07 61 0d 0a 01 31 04 00 04 06 'denied' 'more'"));
    EXPECT_EQ(response.header().id(), 7u);
    EXPECT_EQ(response.resultCode(), 49u);
    EXPECT_EQ(response.header().total(), 24u);
}

TEST_F(LdapEngineTest, Addresses)
{
    struct Case
    {
        const char *address;
        uint16_t port;
        const char *base;
        bool tls;
    };
    const Case cases[] = {
        {"ldap://127.0.47.1", 389, "", false},
        {"ldap://127.0.47.1:10389/ou=people,dc=kestrom,dc=test", 10389, "ou=people,dc=kestrom,dc=test", false},
        {"ldaps://127.0.47.1", 636, "", true},
        {"LDAPS://127.0.47.1:10636/dc=x", 10636, "dc=x", true},
        {"Ldap://127.0.47.1/ou=a:b,dc=x", 389, "ou=a:b,dc=x", false},
    };
    for (const auto &c : cases)
    {
        Ldap::Engine engine(&loop, c.address);
        EXPECT_EQ(engine.port(), c.port) << c.address;
        EXPECT_EQ(engine.base(), c.base) << c.address;
        EXPECT_EQ(engine.tls(), c.tls) << c.address;
        EXPECT_EQ(engine.address(), Dns::IpAddress("127.0.47.1")) << c.address;
        EXPECT_NO_THROW(Context(&loop, c.address)) << c.address;
    }
    for (const char *address : {"ldap://", "ldaps://:636", "ldap:///dc=x"})
    {
        try
        {
            Context context(&loop, address);
            ADD_FAILURE() << address;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "failed to resolve ldap hostname") << address;
        }
    }
}

TEST_F(LdapEngineTest, ScriptedResponses)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> pieces;
        bool hangUp;
        const char *verdict;
        bool decoded;
    };
    const std::string refuse = bytes("30 0c 02 01 01 61 07 0a 01 31 04 00 04 00");
    const Case cases[] = {
        {"success", {accept}, false, "alice:ok", true},
        {"invalid credentials", {refuse}, false, "alice:no", true},
        {"in three segments", {accept.substr(0, 3), accept.substr(3, 6), accept.substr(9)}, false, "alice:ok", true},
        {"long-form lengths",
         {bytes("30 84 00 00 00 10 02 01 01 61 84 00 00 00 07 0a 01 00 04 00 04 00")},
         false,
         "alice:ok",
         true},
        {"a code whose low byte is zero is no success",
         {bytes("30 0d 02 01 01 61 08 0a 02 01 00 04 00 04 00")},
         false,
         "alice:no",
         true},
        {"success inside another message is never read",
         {bytes("30 0c 02 01 00 78 07 0a 01 00 04 00 04 00")},
         true,
         "alice:no",
         false},
        {"a success outside its BindResponse is never read",
         {bytes("30 0c 02 01 01 61 00 0a 01 00 04 00 04 00")},
         true,
         "alice:no",
         false},
        {"unsupported length, then the close",
         {bytes("30 85 00 00 00 00 0c 02 01 01 61 07 0a 01 00")},
         true,
         "alice:no",
         false},
        {"closed without an answer", {}, true, "alice:no", false},
    };
    const std::string request = BindRequest(1, DistinguishedName("alice", "dc=test"), "pw").bytes();
    for (const auto &c : cases)
    {
        auto peer = std::make_unique<Peer>(&loop, c.pieces, c.hangUp);
        Recorder recorder;
        Context context(&loop, peer->address().c_str());
        context.authenticate("alice", "pw", &recorder);
        EXPECT_TRUE(recorder.verdicts.empty()) << c.what;
        runUntil(&loop, [&] { return peer->closed && !recorder.verdicts.empty(); });
        EXPECT_EQ(hex(peer->received), hex(request + (c.decoded ? unbind : ""))) << c.what;
        // Then until the operation is gone as well: the close after the verdict must report nothing more.
        peer.reset();
        run(&loop);
        EXPECT_EQ(recorder.verdicts, std::vector<std::string>{c.verdict}) << c.what;
    }
}

TEST_F(LdapEngineTest, SilenceEndsAtTheTimeLimit)
{
    Peer peer(&loop, {});
    Recorder recorder;
    Ldap::Engine engine(&loop, peer.address().c_str(), 0.3);
    double start = ev_time();
    engine.authenticate("alice", "pw", &recorder);
    runUntil(&loop, [&] { return !recorder.verdicts.empty(); });
    EXPECT_EQ(recorder.verdicts, std::vector<std::string>{"alice:no"});
    EXPECT_GE(ev_time() - start, 0.29);
    EXPECT_FALSE(peer.received.empty());
    runUntil(&loop, [&] { return peer.closed; });
    EXPECT_TRUE(peer.closed);
}

TEST_F(LdapEngineTest, EmptyPasswordIsRefusedUnsent)
{
    Peer peer(&loop, {accept});
    Recorder recorder;
    Context context(&loop, peer.address().c_str());
    context.authenticate("alice", "", &recorder);
    EXPECT_TRUE(recorder.verdicts.empty());
    runUntil(&loop, [&] { return !recorder.verdicts.empty(); });
    runUntil(
        &loop, [] { return false; }, 0.1);
    EXPECT_EQ(recorder.verdicts, std::vector<std::string>{"alice:no"});
    EXPECT_EQ(peer.accepted, 0);
}

TEST_F(LdapEngineTest, CancelledChecksReportNothing)
{
    Peer peer(&loop, {}, false);
    Context context(&loop, peer.address().c_str());
    Recorder kept;
    // Before the connection is made, and once the request has reached the server; the handlers go at once.
    auto early = std::make_unique<Recorder>();
    context.authenticate("early", "pw", early.get())->cancel();
    early.reset();
    auto late = std::make_unique<Recorder>();
    Operation *operation = context.authenticate("late", "pw", late.get());
    runUntil(&loop, [&] { return !peer.received.empty(); });
    ASSERT_FALSE(peer.received.empty());
    operation->cancel();
    late.reset();
    runUntil(&loop, [&] { return peer.closed; });
    EXPECT_TRUE(peer.closed);
    EXPECT_EQ(hex(peer.received), hex(BindRequest(1, DistinguishedName("late", "dc=test"), "pw").bytes()))
        << "the early check was dropped before it wrote";
    // The same kind of check without cancel ends at the time limit; nothing above has reported meanwhile.
    Ldap::Engine engine(&loop, peer.address().c_str(), 0.1);
    engine.authenticate("kept", "pw", &kept);
    runUntil(&loop, [&] { return !kept.verdicts.empty(); });
    EXPECT_EQ(kept.verdicts, std::vector<std::string>{"kept:no"});
}

TEST_F(LdapEngineTest, DirectoryServer)
{
    const std::string plain = "ldap://" + std::string(LdapServer::address) + ":" +
                              std::to_string(LdapServer::plainPort) + "/" + LdapServer::base;
    const std::string secure = "ldaps://" + std::string(LdapServer::name) + ":" +
                               std::to_string(LdapServer::securePort) + "/" + LdapServer::base;
    const std::string secureTail = ":" + std::to_string(LdapServer::securePort) + "/" + LdapServer::base;
    const std::string longPassword = LdapServer::longPassword();
    const std::string longWrong = longPassword.substr(1) + "x";
    struct Case
    {
        const char *what;
        std::string address;
        const char *user;
        std::string password;
        const char *verdict;
    };
    const Case cases[] = {
        {"right password", plain, "alice", "alicepw", "alice:ok"},
        {"wrong password", plain, "alice", "alicepw2", "alice:no"},
        {"unknown user", plain, "mallory", "alicepw", "mallory:no"},
        {"name escaped into one RDN", plain, "o,brien+admin", "obrienpw", "o,brien+admin:ok"},
        {"a name's first part is no other entry", plain, "o", "obrienpw", "o:no"},
        {"long password", plain, "long", longPassword, "long:ok"},
        {"long password, last byte wrong", plain, "long", longWrong, "long:no"},
        {"over TLS", secure, "alice", "alicepw", "alice:ok"},
        {"over TLS, wrong password", secure, "alice", "wrong", "alice:no"},
        {"over TLS, long password", secure, "long", longPassword, "long:ok"},
        {"certificate for another name", "ldaps://elsewhere.example.com" + secureTail, "alice", "alicepw", "alice:no"},
        {"an address cannot be checked against the certificate", "ldaps://127.0.47.1" + secureTail, "alice", "alicepw",
         "alice:no"},
        {"plain to the TLS port", "ldap://127.0.47.1" + secureTail, "alice", "alicepw", "alice:no"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check(c.address, c.user, c.password.c_str()), std::vector<std::string>{c.verdict}) << c.what;
    // The server ends every session after its unbind, so the checks all go.
    run(&loop);
}

TEST_F(LdapEngineTest, UntrustedCertificateGetsNoPassword)
{
    OpenSSL::SslContext rogue(LdapServer::file("rogue.pem").c_str(), LdapServer::file("rogue.key").c_str());
    ASSERT_TRUE(rogue.check_private_key());
    auto peer = std::make_unique<Peer>(&loop, std::vector<std::string>{accept}, false, &rogue);
    EXPECT_EQ(check(peer->address("ldaps", LdapServer::name), "alice", "alicepw"),
              std::vector<std::string>{"alice:no"});
    runUntil(&loop, [&] { return peer->closed; });
    EXPECT_EQ(peer->accepted, 1);
    EXPECT_TRUE(peer->received.empty()) << hex(peer->received);
    peer.reset();
    run(&loop);
}

} // namespace
} // namespace Norvander::Auth::Test
