/*
 * Logins decided by web servers: a private nginx with HTTP Basic authentication
 * (plain and TLS, with a test CA, a wrong host name and a self-signed
 * certificate) whose access log shows what each check sent, and a scripted
 * server for the answers that break off after their head.
 */
#include "auth/context.h"
#include "auth/httpengine.h"
#include "auth/operation.h"
#include "fixtures/httpscripted.h"
#include "fixtures/nginxservers.h"
#include "fixtures/systemfiles.h"
#include "network/loop.h"
#include "recorder.h"

#include <ev.h>
#include <gtest/gtest.h>
#include <time.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvander::Auth::Test
{
namespace
{

using Fixtures::NginxServers;

constexpr const char *plain = "http://127.0.0.71:8081";
constexpr const char *secure = "https://www.example.com:8446";
constexpr const char *scripted = "http://127.0.0.74:8090";
constexpr const char *alice = "Basic YWxpY2U6b3BlbiBzZXNhbWU="; // alice:open sesame

/// One line of nginx's auth.log: "port status uri host authorization|date".
struct Logged
{
    std::string port, status, uri, host, authorization, date;
};

class HttpEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        directory = NginxServers::ensure();
        Fixtures::HttpScripted::ensure("127.0.0.74", 8090);
        // Nothing listens on 127.0.0.79: names come from the hosts file or not at all. The IPv6
        // entry answers the AAAA half of a lookup at once instead of after the name server's time-out.
        Fixtures::SystemFiles::install("nameserver 127.0.0.79\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n127.0.0.71 www.example.com\n::1 www.example.com\n");
    }

    /// The engine of the address, trusting the test CA unless told otherwise.
    std::unique_ptr<Http::Engine> engine(const std::string &address, bool trusted = true)
    {
        Auth::Engine *made = Context::engine(&loop, address.c_str());
        std::unique_ptr<Http::Engine> http(dynamic_cast<Http::Engine *>(made));
        if (!http)
        {
            delete made;
            throw std::runtime_error("no http engine for " + address);
        }
        if (trusted) http->client().tls().set_CAfile((directory + "/ca.pem").c_str());
        return http;
    }

    bool run(const std::function<bool()> &condition, double seconds = 10.0)
    {
        return loop.runUntil(condition, seconds);
    }

    /// One check to its verdict ("user:ok" or "user:no"); never reported from inside authenticate().
    std::string verdict(Http::Engine &engine, const char *user, const char *password)
    {
        Recorder recorder;
        engine.authenticate(user, password, &recorder);
        EXPECT_TRUE(recorder.verdicts.empty()) << "reported from inside authenticate()";
        EXPECT_TRUE(run([&] { return !recorder.verdicts.empty(); })) << engine.url().text();
        EXPECT_LE(recorder.verdicts.size(), 1u);
        return recorder.verdicts.empty() ? "" : recorder.verdicts.front();
    }

    std::string verdict(const std::string &address, const char *user, const char *password)
    {
        return verdict(*engine(address), user, password);
    }

    /// The requests nginx logged since the last call, once there are at least `expected` (nginx logs after answering).
    std::vector<Logged> logged(size_t expected = 0)
    {
        std::vector<Logged> lines;
        run(
            [&]
            {
                lines = read();
                return lines.size() >= expected;
            },
            5.0);
        seen += lines.size();
        return lines;
    }

    /// Nothing was logged since the last call: a check that comes after it is the next line.
    void nothingLogged(const std::string &what)
    {
        EXPECT_EQ(verdict(std::string(plain) + "/after", "alice", "open sesame"), "alice:ok");
        std::vector<Logged> lines = logged(1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.size(), 1u) << what << ": a request reached the server";
        EXPECT_EQ(lines.front().uri, "/after") << what << ": a request reached the server";
    }

    static std::vector<Logged> read()
    {
        std::ifstream file(directory + "/auth.log");
        std::vector<Logged> lines;
        std::string line;
        for (size_t n = 0; std::getline(file, line); ++n)
        {
            if (n < seen) continue;
            Logged entry;
            std::istringstream fields(line.substr(0, line.find('|')));
            fields >> entry.port >> entry.status >> entry.uri >> entry.host;
            std::getline(fields >> std::ws, entry.authorization);
            entry.date = line.substr(line.find('|') + 1);
            lines.push_back(entry);
        }
        return lines;
    }

    void TearDown() override
    {
        // engines gone, their closing connections still end on the loop
        loop.runFor(0.2);
    }

    static inline std::string directory;
    static inline size_t seen = 0;
    Testing::Loop loop;
};

TEST_F(HttpEngine, BasicCredentialsOverHttpAndHttps)
{
    struct Case
    {
        const char *what, *path, *user, *password, *verdict, *status, *authorization;
    };
    const Case cases[] = {
        {"right password, 200", "/page", "alice", "open sesame", "alice:ok", "200", alice},
        {"right password, 204", "/anything", "alice", "open sesame", "alice:ok", "204", alice},
        {"wrong password", "/page", "alice", "open", "alice:no", "401", "Basic YWxpY2U6b3Blbg=="},
        {"unknown user", "/page", "carol", "open sesame", "carol:no", "401", "Basic Y2Fyb2w6b3BlbiBzZXNhbWU="},
        {"empty password is user and colon", "/page", "bob", "", "bob:ok", "200", "Basic Ym9iOg=="},
        {"redirect refuses, not followed", "/moved", "alice", "open sesame", "alice:no", "302", alice},
    };
    auto httpDate = [](const std::string &text)
    {
        struct tm parts = {};
        const char *end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
        return end != nullptr && *end == '\0' && parts.tm_year > 100;
    };
    for (const char *base : {plain, secure})
    {
        std::string host = Browse::Url(base).hostname().ascii();
        logged();
        for (const Case &c : cases)
        {
            EXPECT_EQ(verdict(base + std::string(c.path), c.user, c.password), c.verdict) << base << ": " << c.what;
            std::vector<Logged> requests = logged(1);
            ASSERT_EQ(requests.size(), 1u) << base << ": " << c.what;
            EXPECT_EQ(requests[0].status, c.status) << base << ": " << c.what;
            EXPECT_EQ(requests[0].uri, c.path) << base << ": " << c.what;
            EXPECT_EQ(requests[0].host, host) << base << ": " << c.what;
            EXPECT_EQ(requests[0].authorization, c.authorization) << base << ": " << c.what;
            EXPECT_TRUE(httpDate(requests[0].date)) << requests[0].date;
        }
    }
}

TEST_F(HttpEngine, TargetIsThePathAndQueryAsWritten)
{
    struct Case
    {
        const char *address, *target;
    };
    const Case cases[] = {
        {"http://127.0.0.71:8081", "/"},
        {"http://127.0.0.71:8081/", "/"},
        {"http://127.0.0.71:8081/check?user=a%20b&x=1", "/check?user=a%20b&x=1"},
        {"http://127.0.0.71:8081?x=1", "/?x=1"},
        {"HTTP://127.0.0.71:8081/upper", "/upper"},
        // the address's own user and password are neither sent nor needed
        {"http://someone:hidden@127.0.0.71:8081/page", "/page"},
    };
    logged();
    for (const Case &c : cases)
    {
        EXPECT_EQ(verdict(c.address, "alice", "open sesame"), "alice:ok") << c.address;
        std::vector<Logged> requests = logged(1);
        ASSERT_EQ(requests.size(), 1u) << c.address;
        EXPECT_EQ(requests[0].uri, c.target) << c.address;
        EXPECT_EQ(requests[0].authorization, alice) << c.address;
    }
}

TEST_F(HttpEngine, UnverifiedPeersNeverSeeTheCredentials)
{
    struct Case
    {
        const char *what, *address;
        bool trusted;
    };
    const Case cases[] = {
        {"certificate for another name", "https://www.example.com:8444/page", true},
        {"certificate for another name, by address", "https://127.0.0.71:8444/page", true},
        {"self-signed certificate", "https://127.0.0.71:8445/page", true},
        {"certificate authority not trusted", "https://www.example.com:8446/page", false},
    };
    logged();
    for (const Case &c : cases)
    {
        EXPECT_EQ(verdict(*engine(c.address, c.trusted), "alice", "open sesame"), "alice:no") << c.what;
        nothingLogged(c.what);
    }
    // the trusted, verified peer in the same run is reached
    EXPECT_EQ(verdict(std::string(secure) + "/page", "alice", "open sesame"), "alice:ok");
    EXPECT_EQ(logged(1).size(), 1u);
}

TEST_F(HttpEngine, VerdictOfResponsesThatBreakOff)
{
    struct Case
    {
        const char *what, *path, *verdict;
        double timeout;
    };
    const Case cases[] = {
        {"204 without body", "/empty204", "alice:ok", 10.0},
        {"interim 100, then 200", "/interim", "alice:ok", 10.0},
        {"404", "/missing", "alice:no", 10.0},
        {"connection lost after a 200 head", "/cut", "alice:no", 10.0},
        {"bad chunk after a 200 head", "/badchunk", "alice:no", 10.0},
        // the body stalls for 5 seconds after its head
        {"time-out after a 200 head", "/slow", "alice:ok", 1.5},
    };
    for (const Case &c : cases)
    {
        std::unique_ptr<Http::Engine> checks = engine(std::string(scripted) + c.path);
        checks->client().timeout = c.timeout;
        EXPECT_EQ(verdict(*checks, "alice", "open sesame"), c.verdict) << c.what;
    }
    // nothing listens there, and no name server answers for the name
    EXPECT_EQ(verdict("http://127.0.0.74:8091/", "alice", "open sesame"), "alice:no");
    EXPECT_EQ(verdict("http://unknown.test:8081/", "alice", "open sesame"), "alice:no");
}

TEST_F(HttpEngine, CancelledChecksRunOnButReportNothing)
{
    std::unique_ptr<Http::Engine> checks = engine(plain);
    logged();
    Recorder kept;
    // on the heap, so that a report into it after its end is caught as a use after free
    auto gone = std::make_unique<Recorder>();
    checks->authenticate("alice", "open sesame", &kept)->cancel();
    checks->authenticate("alice", "open sesame", gone.get())->cancel();
    gone.reset();
    std::vector<Logged> requests = logged(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, "204");
    EXPECT_EQ(requests[1].status, "204");
    // a little longer, for a report that must not come
    loop.runFor(0.3);
    EXPECT_TRUE(kept.verdicts.empty());
    // the engine serves on
    EXPECT_EQ(verdict(*checks, "alice", "open sesame"), "alice:ok");
}

TEST_F(HttpEngine, ColonInUserNameIsRefusedUnsent)
{
    logged();
    // the server would read user "alice" and password "open:sesame"
    EXPECT_EQ(verdict(plain, "alice:open", "sesame"), "alice:open:no");
    nothingLogged("user name with a colon");
}

TEST_F(HttpEngine, SchemesSelectTheEngineAndErrorsHideTheAddress)
{
    for (const char *address : {"http://127.0.0.71:8081/", "HTTPS://www.example.com:8446/", "hTtP://x.test"})
    {
        Context context(&loop, address);
        std::unique_ptr<Auth::Engine> made(Context::engine(&loop, address));
        EXPECT_NE(dynamic_cast<Http::Engine *>(made.get()), nullptr) << address;
    }
    try
    {
        Context context(&loop, "http://user:hidden@bad\xff\xfe name/");
        ADD_FAILURE() << "a malformed URL made an engine";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "invalid URL for http authentication");
    }
}

} // namespace
} // namespace Norvander::Auth::Test
