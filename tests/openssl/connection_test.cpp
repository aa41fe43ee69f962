// Contexts, connections and ciphers in handshakes with the openssl tool over
// loopback, both directions.
#include "dns/hostname.h"
#include "dns/tlsarecord.h"
#include "openssl/certificate.h"
#include "openssl/connection.h"
#include "openssl/openssl.h"
#include "openssl/sslcipher.h"
#include "openssl/sslcipherlist.h"
#include "openssl/sslcontext.h"
#include "tlspeers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

namespace OpenSSL = Norvander::OpenSSL;
namespace Dns = Norvander::Dns;
using OpenSSL::SslContext;
using TlsPeers::file;

namespace
{

// Gives the common name of the certificate the peer presented, or an empty string if its subject
// has none. The result is a copy, so it outlives the certificate. Call it after a completed
// handshake: without a peer certificate the Certificate constructor throws.
std::string common(const OpenSSL::Connection &connection)
{
    const OpenSSL::Certificate certificate(&connection);
    const OpenSSL::Asn1String name = certificate.subject().common();
    return name.data() == nullptr ? "" : name.data();
}

// Binary SHA-256 of the certificate's SubjectPublicKeyInfo, as a "3 1 1" record carries it.
std::string spkiDigest(const std::string &certificate)
{
    // The key is taken out as PEM, rewritten as DER and hashed, because the record covers the DER
    // bytes. -binary gives 32 raw bytes instead of hex text, and they may include NULs, so use the
    // string's size and not strlen.
    return Peers::run("openssl x509 -in " + certificate +
                      " -pubkey -noout | openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary");
}

} // namespace

TEST(Client, SendsTheServerNameOnlyWhenGiven)
{
    // s_server presents the alternative certificate to a client that asks for its name, and ends the handshake of
    // one that names anything else; an address literal is no name to send (RFC 6066), nor is an empty one.
    TlsPeers::Server server({"-servername", "sni.example.com", "-servername_fatal", "-cert2", file("alternative.pem"),
                             "-key2", file("alternative.key")});
    // One context serves all rows, so a name given to one connection must not carry over to the
    // next.
    SslContext context(true);
    const struct
    {
        const char *servername;
        const char *presented;
    } cases[] = {{"sni.example.com", "sni.example.com"},
                 {nullptr, "mail.example.com"},
                 {"", "mail.example.com"},
                 {"[192.0.2.1]", "mail.example.com"},
                 {"192.0.2.1", "mail.example.com"},
                 {"[IPv6:2001:db8::1]", "mail.example.com"},
                 {"2001:db8::1", "mail.example.com"}};
    for (const auto &row : cases)
    {
        // Socket and connection are made anew in each round and destroyed at its end, connection
        // first, which frees the server for the next row.
        TlsPeers::Socket socket(server.port);
        OpenSSL::Connection connection(context, socket.fd, row.servername);
        ASSERT_TRUE(TlsPeers::handshake(connection.ssl(), socket.fd)) << server.output();
        // The certificate shows what the server was sent. As a wrong name would have ended the
        // handshake, mail.example.com proves that no name was sent at all, not just one the server
        // didn't know.
        EXPECT_EQ(common(connection), row.presented) << (row.servername ? row.servername : "no name");
        EXPECT_FALSE(connection.dane());
    }
}

TEST(Client, CompletesUnverifiedAndReportsTheVerdictAfterwards)
{
    TlsPeers::Server server;
    const Dns::Hostname host("mail.example.com"), wrong("mail.example.org");

    // Opportunistic: the CA is unknown, the handshake completes all the same. (s_server serves one connection at a
    // time.)
    {
        SslContext opportunistic(true);
        TlsPeers::Socket socket(server.port);
        OpenSSL::Connection unverified(opportunistic, socket.fd, "mail.example.com");
        ASSERT_TRUE(TlsPeers::handshake(unverified.ssl(), socket.fd));
        EXPECT_EQ(unverified.verifyResult(), 20); // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
        const OpenSSL::Certificate untrusted(&unverified);
        EXPECT_EQ(untrusted.verifyResult(), 20);
        // secure() needs a good verification as well as a fitting name, while isValidFor() looks
        // at the name alone. That is why the same host gives false here and true on the next line.
        EXPECT_FALSE(untrusted.secure(host, 0));
        EXPECT_TRUE(untrusted.isValidFor(host));
    }

    // A caller that must trust its peer loads the CA and asks secure(host, 0).
    SslContext verifying(true);
    // The setter returns 1 on success, as OpenSSL does. It has to come before the connection is
    // made, which takes its trust store from the context.
    ASSERT_EQ(verifying.set_CAfile(file("ca.pem").c_str()), 1);
    TlsPeers::Socket second(server.port);
    OpenSSL::Connection verified(verifying, second.fd, "mail.example.com");
    ASSERT_TRUE(TlsPeers::handshake(verified.ssl(), second.fd));
    EXPECT_EQ(verified.verifyResult(), 0);
    const OpenSSL::Certificate trusted(&verified);
    EXPECT_TRUE(trusted.secure(0));
    EXPECT_TRUE(trusted.secure(host, 0));
    // The chain is fine here, so the host name alone brings the refusal.
    EXPECT_FALSE(trusted.secure(wrong, 0));
    EXPECT_STREQ(trusted.verifyText(), "ok");
    EXPECT_TRUE(trusted == OpenSSL::Certificate(file("server.pem").c_str()));
}

TEST(Cipher, FactsBeforeAndAfterTheHandshake)
{
    // Pins the server to one TLS 1.3 suite, so that the exact name, strength and number can be
    // expected below.
    TlsPeers::Server server({"-ciphersuites", "TLS_AES_256_GCM_SHA384"});
    SslContext context(true);
    TlsPeers::Socket socket(server.port);
    OpenSSL::Connection connection(context, socket.fd, nullptr);

    // No cipher is agreed on yet. Every accessor must cope with that and return null, -1, 0 or
    // false.
    const OpenSSL::SslCipher before(&connection);
    EXPECT_EQ(before.name(), nullptr);
    EXPECT_EQ(before.bits(), -1);
    EXPECT_EQ(before.algorithmBits(), -1);
    EXPECT_EQ(before.version(), nullptr);
    EXPECT_EQ(before.id(), 0u);
    EXPECT_FALSE(before.secure());
    EXPECT_EQ(before.description(), nullptr);

    ASSERT_TRUE(TlsPeers::handshake(connection.ssl(), socket.fd));
    // A new object is made because the first one was built when the connection had no cipher.
    const OpenSSL::SslCipher after(&connection);
    EXPECT_STREQ(after.name(), "TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(after.bits(), 256);
    EXPECT_EQ(after.algorithmBits(), 256);
    EXPECT_STREQ(after.version(), "TLSv1.3");
    // The two-byte number registered for the suite, without the prefix that OpenSSL adds to its
    // own identifiers.
    EXPECT_EQ(after.id(), 0x1302u);
    EXPECT_TRUE(after.secure());
    ASSERT_NE(after.description(), nullptr);
    EXPECT_NE(std::string(after.description()).find("TLS_AES_256_GCM_SHA384"), std::string::npos);
}

TEST(Cipher, WeakOnlyServerIsNotSecure)
{
    // The protocol is held at TLS 1.2 because a cipher string has no say over the TLS 1.3 suites,
    // and one of those would be agreed on instead. NULL-SHA256 authenticates but does not encrypt,
    // hence the 0 bits below.
    TlsPeers::Server server({"-tls1_2", "-cipher", "NULL-SHA256:@SECLEVEL=0"});
    SslContext context(true);
    context.set_security_level(0);
    // The client has to allow the suite too. ALL leaves out the suites without encryption, so
    // eNULL must be named, and any level above 0 would drop them again.
    ASSERT_EQ(context.set_cipher_list("ALL:eNULL:@SECLEVEL=0"), 1);
    TlsPeers::Socket socket(server.port);
    OpenSSL::Connection connection(context, socket.fd, nullptr);
    ASSERT_TRUE(TlsPeers::handshake(connection.ssl(), socket.fd)) << server.output();
    const OpenSSL::SslCipher cipher(&connection);
    EXPECT_STREQ(cipher.name(), "NULL-SHA256");
    EXPECT_STREQ(cipher.version(), "TLSv1.2");
    EXPECT_EQ(cipher.bits(), 0);
    EXPECT_EQ(cipher.id(), 0x003bu);
    EXPECT_FALSE(cipher.secure());
}

TEST(Cipher, NoNullAnonymousOrTripleDesSuiteIsStrong)
{
    // Asks for the suites without encryption and without authentication by name and at level 0, so
    // that the weak ones are really in the list to be judged.
    const OpenSSL::SslCipherList all("ALL:eNULL:aNULL:@SECLEVEL=0");
    ASSERT_FALSE(all.empty());
    size_t strong = 0;
    for (const auto &cipher : all)
    {
        const std::string name = cipher.name();
        // Weak suites are recognized by name: NULL or DES anywhere, which includes triple DES, or
        // one of the anonymous prefixes at the start. rfind with position 0 matches at the start
        // only, so ECDHE names are not caught by AECDH.
        const bool weak = name.find("NULL") != std::string::npos || name.find("DES") != std::string::npos ||
                          name.rfind("ADH", 0) == 0 || name.rfind("AECDH", 0) == 0;
        if (weak)
        {
            EXPECT_FALSE(cipher.secure()) << name;
        }
        strong += cipher.secure();
    }
    // Guards against a secure() that refuses everything. OpenSSL enables three TLS 1.3 suites by
    // default, so more than three means that older suites pass as well.
    EXPECT_GT(strong, 3u);
    // The TLS 1.3 suites come with every list and count as strong.
    EXPECT_TRUE(OpenSSL::SslCipher(*OpenSSL::SslCipherList("NULL-SHA256").begin()).secure());
}

TEST(CipherList, StringThatSelectsNothingGivesTheDefault)
{
    // Copies the names out in list order, so comparing two results compares the order of
    // preference too.
    const auto names = [](const OpenSSL::SslCipherList &list)
    {
        std::vector<std::string> all;
        for (const auto &cipher : list)
            all.emplace_back(cipher.name());
        return all;
    };
    const auto selected = names(OpenSSL::SslCipherList("NO-SUCH-CIPHER"));
    EXPECT_EQ(selected, names(OpenSSL::SslCipherList(SslContext(0, 0))));
    // Shows that the comparison can tell lists apart; without it the equality above would prove
    // little.
    EXPECT_NE(selected, names(OpenSSL::SslCipherList("AES128-SHA")));
    // The TLS 1.3 suites stand ahead of the chosen one, so it is found at the back.
    EXPECT_EQ(names(OpenSSL::SslCipherList("AES128-SHA")).back(), "AES128-SHA");
    OpenSSL::SslCipherList appended("AES128-SHA");
    const size_t size = appended.size();
    // initialize() adds to what the list holds and does not replace it, nor does it drop
    // duplicates, so the sizes simply add up.
    appended.initialize(SslContext(0, 0));
    EXPECT_EQ(appended.size(), size + selected.size());

    // A string that selects nothing leaves a context's list as it was.
    SslContext context(true);
    ASSERT_EQ(context.set_cipher_list("AES128-SHA"), 1);
    const auto before = names(OpenSSL::SslCipherList(context));
    EXPECT_EQ(context.set_cipher_list("NO-SUCH-CIPHER"), 0);
    EXPECT_EQ(names(OpenSSL::SslCipherList(context)), before);
}

TEST(Context, VersionLimits)
{
    EXPECT_NO_THROW(SslContext(0x0303, 0x0304)); // TLS 1.2 to 1.3
    const struct
    {
        // 0 sets no limit and 0x9999 is no TLS version. Each row spoils one end only, so the
        // message must name the right one.
        int min, max;
        const char *message;
    } refused[] = {{0x9999, 0, "invalid min version for context"}, {0, 0x9999, "invalid max version for context"}};
    for (const auto &row : refused)
    {
        try
        {
            SslContext context(row.min, row.max);
            ADD_FAILURE() << row.message;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
}

TEST(Context, CipherStringsJudgedElementByElement)
{
    const struct
    {
        const char *ciphers;
        // Empty when the string is acceptable, otherwise the offending element as it was written,
        // with its leading sign. Colon, comma, semicolon and space all separate elements.
        const char *refused;
    } cases[] = {
        {"HIGH:!aNULL:!MD5", ""},
        {"ECDHE+AESGCM:@STRENGTH:@SECLEVEL=1", ""},
        {"DEFAULT,-3DES;+AES256 !RC4", ""},
        {"!NO-SUCH-CIPHER:HIGH", ""}, // an exclusion of what is not there leaves the list as meant
        {"NO-SUCH-CIPHER", "NO-SUCH-CIPHER"},
        {"HIGH:NO-SUCH-CIPHER:!aNULL", "NO-SUCH-CIPHER"}, // set_cipher_list would take it and say nothing
        {"HIGH:+NO-SUCH-CIPHER", "+NO-SUCH-CIPHER"},
        {"HIGH:@SECLEVEL=9", "@SECLEVEL=9"},
        {"!HIGH", "!HIGH"}, // nothing selected at all
    };
    for (const auto &row : cases)
        EXPECT_EQ(SslContext::refusedCiphers(row.ciphers), row.refused) << row.ciphers;
    // Trying out bad strings makes OpenSSL queue errors. They must be cleared, or a later call on
    // an unrelated connection could pick them up as its own.
    EXPECT_EQ(OpenSSL::ERR_get_error(), 0u);
}

TEST(Context, KeyThatDoesNotMatchItsCertificateIsRefused)
{
    EXPECT_TRUE(SslContext(file("server.pem").c_str(), file("server.key").c_str()).check_private_key());
    // The context is still made; only the check tells.
    const SslContext mismatched(file("server.pem").c_str(), file("other.key").c_str());
    EXPECT_NE(mismatched.context(), nullptr);
    EXPECT_FALSE(mismatched.check_private_key());
    // Files that can't be read do not throw either, and a context without any key answers false
    // like a mismatched one. Callers have to ask check_private_key() before they serve with the
    // context.
    EXPECT_FALSE(SslContext("/nonexistent.pem", "/nonexistent.key").check_private_key());
    EXPECT_FALSE(SslContext(SslContext::Mode::server).check_private_key());
    EXPECT_EQ(OpenSSL::ERR_get_error(), 0u);
}

// Our server against s_client: the name it sends, or none.
TEST(Server, ReceivesTheServerNameAndIgnoresItsOwn)
{
    const SslContext context(file("server.pem").c_str(), file("server.key").c_str());
    ASSERT_FALSE(context.client());
    const struct
    {
        std::vector<std::string> arguments;
        const char *received;
    } cases[] = {{{"-servername", "sni.example.com"}, "sni.example.com"}, {{"-noservername"}, nullptr}};
    for (const auto &row : cases)
    {
        // The port must be listening before the client is started, since s_client tries to connect
        // once and gives up if refused.
        TlsPeers::Listener listener;
        std::vector<std::string> arguments = {"openssl", "s_client", "-connect",
                                              "127.0.0.1:" + std::to_string(listener.port)};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        TlsPeers::Child client(arguments);
        TlsPeers::Socket socket(listener.accept(), true);
        ASSERT_GE(socket.fd, 0);
        // A server connection does not take a name of its own for SNI.
        OpenSSL::Connection connection(context, socket.fd, "ignored.example.com");
        ASSERT_TRUE(TlsPeers::handshake(connection.ssl(), socket.fd)) << client.output();
        // Type 0 is the host name, the one kind of server name TLS defines. On the server side
        // this returns what the client sent.
        const char *name = OpenSSL::SSL_get_servername(connection.ssl(), 0);
        if (row.received == nullptr)
        {
            // The name is streamed only if the check fails, and then it is not null.
            EXPECT_EQ(name, nullptr) << name;
        }
        else
        {
            EXPECT_STREQ(name, row.received);
        }
        EXPECT_TRUE(OpenSSL::SslCipher(&connection).secure());
        // The client showed no certificate.
        EXPECT_THROW(OpenSSL::Certificate certificate(&connection), std::invalid_argument);
        // Waits until s_client reports its result, which shows that the client finished its side
        // too, before the connection is torn down.
        EXPECT_TRUE(client.await("Verify return code"));
    }
}

TEST(Connection, NoConnectionHasNoCertificateAndNoCipher)
{
    // The cast picks the constructor that takes a connection; a bare nullptr could also mean a
    // file path. A certificate can't exist without its source and throws, whereas a cipher is
    // allowed to be empty.
    EXPECT_THROW(OpenSSL::Certificate(static_cast<const OpenSSL::Connection *>(nullptr)), std::invalid_argument);
    EXPECT_EQ(OpenSSL::SslCipher(static_cast<const OpenSSL::Connection *>(nullptr)).name(), nullptr);
}

// Runs handshakes under given TLSA records. The digests of the server's and the CA's key are
// computed once for the suite, and each test puts them into records and passes these to connect(),
// which starts a fresh server every time.
class Dane : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenSSL::supportsDane());
        digest = new std::string(spkiDigest(file("server.pem")));
        authority = new std::string(spkiDigest(file("ca.pem")));
    }
    static void TearDownTestSuite()
    {
        delete digest;
        delete authority;
    }

    // Whether the handshake with s_server (leaf and CA chain) completes under the records.
    bool connect(const Dns::TlsaRecords &records, bool expectDane, const char *host = "mail.example.com")
    {
        // Sending the CA along gives a trust anchor record a certificate to match, as the client
        // loads no CA of its own.
        TlsPeers::Server server({"-cert_chain", file("ca.pem")});
        const SslContext context(SslContext::Mode::dane);
        TlsPeers::Socket socket(server.port);
        OpenSSL::Connection connection(context, socket.fd, records, host, host);
        // dane() is true when at least one record was usable. It is checked before the handshake
        // because it is settled when the connection is made.
        EXPECT_EQ(connection.dane(), expectDane);
        const bool completed = TlsPeers::handshake(connection.ssl(), socket.fd);
        // With DANE off the handshake completes unverified, so the verification result is 0 for
        // certain only when records were in force.
        if (completed && expectDane)
        {
            EXPECT_EQ(connection.verifyResult(), 0);
        }
        return completed;
    }

    static Dns::TlsaRecords records(std::initializer_list<Dns::TlsaRecord> list)
    {
        Dns::TlsaRecords all;
        for (const auto &record : list)
            all.add(record);
        return all;
    }

    static inline std::string *digest = nullptr;
    static inline std::string *authority = nullptr;
};

TEST_F(Dane, EndEntityDigestOfTheServersKeyPasses)
{
    // The numbers are usage 3 for the server's own certificate, selector 1 for its public key and
    // matching type 1 for SHA-256.
    EXPECT_TRUE(connect(records({{3, 1, 1, *digest}}), true));
    // DANE-EE skips the name checks.
    EXPECT_TRUE(connect(records({{3, 1, 1, *digest}}), true, "unrelated.example.org"));
}

TEST_F(Dane, WrongDigestFails)
{
    std::string wrong = *digest;
    // Flipping one bit keeps the length at 32 bytes. The record stays usable, so verification is
    // on and has to fail, where a malformed record would have been skipped.
    wrong[0] = static_cast<char>(wrong[0] ^ 1);
    EXPECT_FALSE(connect(records({{3, 1, 1, wrong}}), true));
}

TEST_F(Dane, TrustAnchorChecksTheName)
{
    // Usage 2 names the CA's key instead of the server's. The certificate then has to chain to
    // that key and carry the right host name.
    EXPECT_TRUE(connect(records({{2, 1, 1, *authority}}), true));
    EXPECT_FALSE(connect(records({{2, 1, 1, *authority}}), true, "unrelated.example.org"));
}

TEST_F(Dane, OnlyPkixOrUnusableRecordsLeaveVerificationOff)
{
    // 32 bytes is the right length for SHA-256, so in the first check the usage alone rules the
    // records out.
    const std::string wrong(32, 'x');
    // Usages 0 and 1 are never added; none of them can fail the handshake.
    EXPECT_TRUE(connect(records({{0, 0, 1, wrong}, {1, 1, 1, wrong}}), false));
    EXPECT_TRUE(connect(Dns::TlsaRecords(), false));
    // A digest of the wrong length and an unknown matching type are skipped, not fatal.
    EXPECT_TRUE(connect(records({{3, 1, 1, wrong.substr(0, 20)}, {3, 1, 9, wrong}}), false));
    // An unusable record beside a good one is passed over and does not switch verification off.
    EXPECT_TRUE(connect(records({{3, 1, 9, wrong}, {3, 1, 1, *digest}}), true));
}

TEST_F(Dane, NeedsADaneContext)
{
    const SslContext context(true);
    // The constructor throws before any handshake is started, so descriptor 0 is not used for
    // traffic.
    EXPECT_THROW(OpenSSL::Connection(context, 0, records({{3, 1, 1, *digest}}), "a.example", "a.example"),
                 std::runtime_error);
}
