/*
 * TLS against peers that hold it up or show what they should not. The program's client delivers through
 * tests/fixtures/hostilereceiver.py in place of the four sinks, whose certificates a test authority signs (the program
 * trusts it through SSL_CERT_FILE): "verified" judges the names RFC 6125's way (DNS names first, the common name only
 * without them, no wildcard over a top-level label) under a suffix that no public list holds (.test), needs TLS 1.2,
 * which "required" and opportunistic TLS do not, and an address literal goes out without SNI. A handshake that runs
 * out of time while the program's own server refuses HTTP requests on its TLS port, on the same worker, takes none of
 * their errors for its own and falls back to plain text. And a stop that silent and dripping TLS clients on both SMTP
 * ports cannot hold up, and a cipher string OpenSSL does not select, which ends the start.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"
#include "e2e/smtpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

/// A connection from the test to one of the program's ports; -1 when refused.
int dial(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

/// Reads until `until` has come (true) or the stream ends or 20 s pass (false).
bool await(int fd, const std::string &until)
{
    std::string seen;
    while (seen.find(until) == std::string::npos)
    {
        pollfd ready{fd, POLLIN, 0};
        char chunk[4096];
        if (poll(&ready, 1, 20000) != 1) return false;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        seen.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

bool say(int fd, const std::string &text)
{
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

/// A plain session on the STARTTLS port up to the server's "220" to STARTTLS: the handshake is the client's next.
int starttls()
{
    const int fd = dial(2525);
    if (fd < 0) return fd;
    if (await(fd, "ESMTP\r\n") && say(fd, "EHLO drip.test\r\n") && await(fd, "250 ") && say(fd, "STARTTLS\r\n") &&
        await(fd, "220 2.0.0"))
        return fd;
    close(fd);
    return -1;
}

/// The test authority and a certificate signed by it for each of `leaves` (file name, subject, extension lines).
void authority(const std::string &dir, const std::vector<std::vector<std::string>> &leaves)
{
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::string script = "cd " + dir + " && openssl req -x509" + ec +
                         "-days 2 -subj '/CN=Kestrom e2e TLS CA' -keyout ca.key -out ca.pem 2>&1";
    for (const auto &leaf : leaves)
    {
        Fixtures::writeFile(dir + "/" + leaf[0] + ".ext", leaf[2] + "\n");
        script += " && openssl req -new" + ec + "-subj '" + leaf[1] + "' -keyout " + leaf[0] + ".key -out " + leaf[0] +
                  ".csr 2>&1 && openssl x509 -req -in " + leaf[0] + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
                  " -days 2 -extfile " + leaf[0] + ".ext -out " + leaf[0] + ".pem 2>&1";
    }
    Fixtures::run(script);
}

// ---- the client ----

/// One case of the client: the recipient (local part and domain), the sending address that picks the receiver's
/// mood for the pair, the message's security level, and whether it is accepted or refused with "5.7.4 STARTTLS
/// supported but with insufficient security".
struct Delivery
{
    const char *what, *local, *domain, *source, *security;
    bool accepted;
};

const Delivery deliveries[] = {
    {"DNS names under a suffix no list knows", "named", "d1.test", "127.0.0.2", "verified", true},
    {"a common name beside DNS names that do not fit", "cnother", "d2.test", "127.0.0.2", "verified", false},
    {"a common name without DNS names", "cnonly", "d3.test", "127.0.0.2", "verified", true},
    {"a wildcard over the top-level label", "wildtld", "d1.test", "127.0.0.3", "verified", false},
    {"TLS 1.0 only, opportunistic", "old", "d4.test", "127.0.0.2", "opportunistic", true},
    {"TLS 1.0 only, required", "oldrequired", "d4.test", "127.0.0.3", "required", true},
    {"TLS 1.0 only, verified", "oldverified", "d4.test", "127.0.0.4", "verified", false},
};

/// The receiver's mood of each pair (listener and sending address).
const std::map<std::string, std::string> moods = {
    {"127.0.0.11 127.0.0.2", "named"},          {"127.0.0.12 127.0.0.2", "cnother"},
    {"127.0.0.13 127.0.0.2", "cnonly"},         {"127.0.0.11 127.0.0.3", "wildtld"},
    {"127.0.0.14 127.0.0.2", "tls10"},          {"127.0.0.14 127.0.0.3", "tls10"},
    {"127.0.0.14 127.0.0.4", "tls10"},          {"127.0.0.12 127.0.0.4", "named"},
    {"127.0.0.13 127.0.0.5", "starttlssilent"},
};

std::string record(const std::string &local, const std::string &domain, const std::string &members)
{
    const std::string recipient = local + "@" + domain;
    const std::string mime = "From: s@e2e.test\r\nTo: " + recipient + "\r\nSubject: tls\r\n\r\nhello\r\n";
    return R"({"envelope":"s@e2e.test","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","maxattempts":1)" + members + "}";
}

class TlsClient : public E2e::HostileSuite<TlsClient>
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        if (!harness.error.empty()) return;
        const std::string dir = harness.dir;
        authority(dir, {{"named", "/CN=Kestrom e2e", "subjectAltName=DNS:mx1.test,DNS:mx2.test,DNS:mx4.test"},
                        {"cnother", "/CN=mx2.test", "subjectAltName=DNS:other.test"},
                        {"cnonly", "/CN=mx3.test", "basicConstraints=CA:FALSE"},
                        {"wildtld", "/CN=Kestrom e2e", "subjectAltName=DNS:*.test"}});
        std::string tls;
        for (const char *mood : {"named", "cnother", "cnonly", "wildtld"})
            tls += std::string(tls.empty() ? "" : ",") + "\"" + mood + R"(":{"certificate":")" + dir + "/" + mood +
                   R"(.pem","key":")" + dir + "/" + mood + R"(.key"})";
        tls += R"(,"tls10":{"certificate":")" + dir + R"(/named.pem","key":")" + dir + R"(/named.key","tls10":true})";
        std::string pairs;
        for (const auto &[pair, mood] : moods)
            pairs += std::string(pairs.empty() ? "" : ",") + "\"" + pair + "\":\"" + mood + "\"";
        startReceiver("tls", 4, R"("record":true,"tls":{)" + tls + R"(},"moods":{)" + pairs + "}");
        // the program trusts the test authority, and nothing else
        setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        auto options = E2e::logins("mx.tls.test");
        // one worker: the sessions of the server and the client's connections share its thread and its error queue
        options.insert(options.end(), {"--smtp-threads=1", "--smtp-secure-port=2526", "--smtp-range=127.0.0.1/32"});
        startProgram({}, options);
        unsetenv("SSL_CERT_FILE");
    }

    /// The receiver's record of each finished handshake, by the listener and client of its session.
    static std::vector<Value> handshakes()
    {
        std::vector<Value> found;
        std::istringstream lines(Fixtures::readFile(log));
        for (std::string line; std::getline(lines, line);)
        {
            Value entry = Norvander::JSON::parse(line.c_str());
            if (entry["event"].str() == "tls") found.push_back(entry);
        }
        return found;
    }
};

TEST_F(TlsClient, VerifiedTakesTheNamesOfTheCertificateAndTls12OthersKeepWhatThePeerOffers)
{
    std::vector<std::string> records;
    for (const Delivery &row : deliveries)
        records.push_back(
            record(row.local, row.domain,
                   R"(,"security":")" + std::string(row.security) + R"(","ips":[")" + row.source + "\"]"));
    Harness::instance().publish("outbox", records);
    auto results = finals(records.size());
    ASSERT_EQ(results.size(), records.size()) << Program::output() << Harness::instance().queues();
    for (const Delivery &row : deliveries)
    {
        SCOPED_TRACE(row.what);
        const Value &found = results[row.local + std::string("@") + row.domain];
        const Value last = found["results"].get(int(found["results"].size() - 1));
        if (row.accepted)
        {
            EXPECT_EQ(last["result"].str(), "accepted") << found.str().substr(0, 2000);
            continue;
        }
        EXPECT_NE(last["result"].str(), "accepted");
        // the refusal, then the end of the only attempt
        const Value refusal = found["results"].get(0);
        EXPECT_EQ(refusal["status"].str(), "5.7.4") << found.str().substr(0, 2000);
        EXPECT_EQ(refusal["description"].str(), "STARTTLS supported but with insufficient security");
    }
    // what each receiver saw of the handshakes: TLS 1.0 where it offered nothing else, SNI with the exchanger's name
    std::map<std::string, std::string> versions, names;
    for (const Value &entry : handshakes())
    {
        const std::string pair = entry["listener"].str() + " " + entry["client"].str();
        versions[pair] = entry["version"].str();
        names[pair] = entry["sni"].type() == fjson_type_string ? entry["sni"].str() : "(none)";
    }
    EXPECT_EQ(versions["127.0.0.14 127.0.0.2"], "TLSv1");
    EXPECT_EQ(versions["127.0.0.14 127.0.0.3"], "TLSv1");
    EXPECT_EQ(names["127.0.0.11 127.0.0.2"], "mx1.test");
}

TEST_F(TlsClient, AnAddressLiteralGoesOutWithoutSni)
{
    Harness::instance().publish("outbox", {record("literal", "[127.0.0.12]", R"(,"ips":["127.0.0.4"])")});
    auto results = finals(1);
    ASSERT_EQ(results.count("literal@[127.0.0.12]"), 1u) << Program::output();
    const Value &found = results["literal@[127.0.0.12]"];
    EXPECT_EQ(found["results"].get(int(found["results"].size() - 1))["result"].str(), "accepted")
        << found.str().substr(0, 2000);
    bool seen = false;
    for (const Value &entry : handshakes())
    {
        if (entry["listener"].str() != "127.0.0.12" || entry["client"].str() != "127.0.0.4") continue;
        seen = true;
        EXPECT_NE(entry["sni"].type(), fjson_type_string) << entry.str();
    }
    EXPECT_TRUE(seen) << "the message went over TLS";
}

TEST_F(TlsClient, AHandshakeThatRunsOutOfTimeTakesNoOtherConnectionsErrorsAndFallsBack)
{
    // HTTP requests on the program's own TLS port while the receiver keeps silent after its "220" to STARTTLS: each
    // leaves OpenSSL's "http request" on the worker whose client waits for its handshake
    std::atomic<bool> done = false;
    std::thread requests(
        [&]
        {
            while (!done)
            {
                const int fd = dial(2526);
                if (fd < 0) continue;
                say(fd, "GET / HTTP/1.0\r\n\r\n");
                pollfd ready{fd, POLLIN, 0};
                poll(&ready, 1, 1000);
                close(fd);
            }
        });
    Harness::instance().publish("outbox", {record("silent", "d3.test", R"(,"ips":["127.0.0.5"])")});
    auto results = finals(1);
    done = true;
    requests.join();
    ASSERT_EQ(results.count("silent@d3.test"), 1u) << Program::output();
    const Value &found = results["silent@d3.test"];
    const Value &list = found["results"];
    EXPECT_EQ(list.get(int(list.size() - 1))["result"].str(), "accepted") << found.str().substr(0, 3000);
    for (int index = 0; index < int(list.size()); ++index)
        EXPECT_EQ(list.get(index)["description"].str().find("SSL error"), std::string::npos) << list.get(index).str();
}

// ---- the server and the start ----

class TlsStop : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Harness::instance().error, ""); }
};

TEST_F(TlsStop, SilentAndDrippingTlsClientsOnBothPortsDoNotHoldTheStop)
{
    Program::settings({});
    Program program;
    auto options = E2e::logins("mx.stop.test");
    options.insert(options.end(), {"--smtp-secure-port=2526", "--smtp-range=127.0.0.1/32"});
    program.start(options);
    ASSERT_TRUE(program.ready()) << Program::output();

    // on the implicit-TLS port: one says nothing, one sends a ClientHello's header and then one byte at a time;
    // on the STARTTLS port the same after the "220"
    const int silent = dial(2526), dripping = dial(2526), quiet = starttls(), drip = starttls();
    ASSERT_GE(silent, 0);
    ASSERT_GE(dripping, 0);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(drip, 0);
    const std::string header("\x16\x03\x01\x02\x00", 5);
    ASSERT_TRUE(say(dripping, header) && say(drip, header));
    E2e::SmtpClient plain;
    ASSERT_EQ(plain.reply().substr(0, 4), "220 ");
    // the sessions are all there before the signal
    for (int index = 0; index < 4; ++index)
    {
        ASSERT_TRUE(say(dripping, "\x01") && say(drip, "\x01"));
        usleep(100000);
    }

    const double start = E2e::now();
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    bool ended = false;
    while (!ended && E2e::now() - start < 60)
    {
        say(dripping, "\x01");
        say(drip, "\x01");
        ended = program.child().wait(0.5);
    }
    const double took = E2e::now() - start;
    ASSERT_TRUE(ended) << Program::output();
    EXPECT_EQ(program.child().status(), 0) << Program::output();
    // the README promises 15 s; the handshakes' own limit is 60 s
    EXPECT_LT(took, 15.0) << Program::output();
    EXPECT_EQ(plain.reply(), "421 4.3.2 Service shutting down");
    for (int fd : {silent, dripping, quiet, drip})
        close(fd);
}

TEST_F(TlsStop, ACipherStringOpensslDoesNotSelectEndsTheStart)
{
    for (const char *option : {"--smtp-ciphers", "--www-ciphers"})
        for (const char *ciphers : {"NO-SUCH-CIPHER", "HIGH:NO-SUCH-CIPHER"})
        {
            SCOPED_TRACE(std::string(option) + "=" + ciphers);
            const std::string line =
                std::string(option).substr(2) + ": OpenSSL selects no cipher by \"NO-SUCH-CIPHER\"";
            const size_t before = Program::output().size();
            Program program;
            program.start({std::string(option) + "=" + ciphers});
            ASSERT_TRUE(program.child().wait(60)) << Program::output();
            EXPECT_NE(program.child().status(), 0);
            const std::string output = Program::output().substr(before);
            EXPECT_NE(output.find(line), std::string::npos) << output.substr(0, 3000);
        }
}

} // namespace
