#include "auth/context.h"
#include "auth/handler.h"
#include "foundation/event/loop.h"
#include "helpers.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

using ConfigTest::Build;

TEST(ConfigSmtp, Defaults)
{
    Build build;
    auto config = build();
    const auto &smtp = config->smtp();
    EXPECT_EQ(smtp.threads(), 1);
    ASSERT_EQ(smtp.ips().size(), 1u);
    EXPECT_EQ(smtp.ips()[0], Norvander::Dns::IpAddress("0.0.0.0"));
    EXPECT_EQ(smtp.ports(), (Config::PortRange("25")));
    EXPECT_TRUE(smtp.securePorts().empty());
    EXPECT_EQ(smtp.certificate(), "");
    EXPECT_EQ(smtp.privateKey(), "");
    EXPECT_EQ(smtp.auth(), "");
    EXPECT_TRUE(smtp.protection());
    EXPECT_TRUE(smtp.range().empty());
    EXPECT_TRUE(smtp.proxy().empty());
    EXPECT_EQ(smtp.maxSize(), 100u * 1024 * 1024);
    EXPECT_EQ(smtp.timeout(), 300);
    EXPECT_TRUE(smtp.validateAddress());
    EXPECT_FALSE(smtp.checkSpf() || smtp.checkDkim() || smtp.checkDmarc() || smtp.checkSpam() || smtp.checkArc());
    EXPECT_FALSE(smtp.authResultsLocal() || smtp.authResultsNonlocal());
    EXPECT_TRUE(smtp.extract());
    EXPECT_TRUE(smtp.dsnAdvertise());
    EXPECT_EQ(smtp.defaultIps().size(), 0u);
    EXPECT_TRUE(smtp.mappableIps().contains(Norvander::Dns::IpAddress("203.0.113.9")));
    EXPECT_TRUE(smtp.unmappableIps().contains(Norvander::Dns::IpAddress("192.168.7.7")));
    EXPECT_FALSE(smtp.unmappableIps().contains(Norvander::Dns::IpAddress("10.0.0.1")));
    EXPECT_FALSE(smtp.reports());
    EXPECT_EQ(smtp.spamassassinHost(), "");
    EXPECT_EQ(smtp.spamassassinPort(), 783);
    EXPECT_EQ(smtp.connections(), 0u);
    EXPECT_FALSE(smtp.sink().address());
    EXPECT_EQ(smtp.sink().port(), 25);

    const auto &web = config->web();
    ASSERT_EQ(web.ips().size(), 1u);
    EXPECT_EQ(web.ports(), (Config::PortRange("8485")));
    EXPECT_TRUE(web.securePorts().empty());
    EXPECT_EQ(web.directory(), "/usr/share/kestrom/www/");
    EXPECT_EQ(web.connections(), 100);
    EXPECT_EQ(web.sameSite(), "Strict");
    EXPECT_FALSE(web.managementOnly());
    EXPECT_EQ(web.url(), "");
    EXPECT_TRUE(web.renderEnabled());
    EXPECT_EQ(web.renderUserAgent(), "");
}

TEST(ConfigSmtp, ValuesAndClamps)
{
    Build build;
    auto key = build.dir().write("key.pem", "");
    struct Case
    {
        std::vector<std::string> args;
        std::function<std::string(const Config::File &)> read;
        std::string expected;
    } cases[] = {
        {{"--smtp-threads=0", "--smtp-timeout=0"},
         [](auto &c) { return std::to_string(c.smtp().threads() + c.smtp().timeout()); },
         "2"},
        {{"--spamassassin-port=0"}, [](auto &c) { return std::to_string(c.smtp().spamassassinPort()); }, "1"},
        {{"--smtp-check=SPF, dmarc,bogus,arc"},
         [](auto &c)
         {
             const auto &s = c.smtp();
             return std::to_string(s.checkSpf() * 10000 + s.checkDkim() * 1000 + s.checkDmarc() * 100 +
                                   s.checkSpam() * 10 + s.checkArc());
         },
         "10101"},
        {{"--smtp-auth-results=local"},
         [](auto &c)
         { return std::to_string(c.smtp().authResultsLocal()) + std::to_string(c.smtp().authResultsNonlocal()); },
         "10"},
        {{"--smtp-auth-results=nonlocal"},
         [](auto &c)
         { return std::to_string(c.smtp().authResultsLocal()) + std::to_string(c.smtp().authResultsNonlocal()); },
         "01"},
        {{"--smtp-auth-results=yes"},
         [](auto &c)
         { return std::to_string(c.smtp().authResultsLocal()) + std::to_string(c.smtp().authResultsNonlocal()); },
         "11"},
        {{"--smtp-auth-results=true"},
         [](auto &c)
         { return std::to_string(c.smtp().authResultsLocal()) + std::to_string(c.smtp().authResultsNonlocal()); },
         "11"},
        {{"--rabbitmq-reports=reports"}, [](auto &c) { return std::to_string(c.smtp().reports()); }, "1"},
        {{"--smtp-defaultips=10.0.0.1"}, [](auto &c) { return c.smtp().defaultIps().get(0).str(); }, "10.0.0.1"},
        {{"--smtp-privatekey=" + build.dir().path("./key.pem")}, [](auto &c) { return c.smtp().privateKey(); }, key},
        {{"--smtp-port=25,587", "--smtp-secure-port=465"},
         [](auto &c)
         { return std::to_string(c.smtp().ports().size()) + ":" + std::to_string(c.smtp().securePorts()[0]); },
         "2:465"},
        {{"--smtp-maxsize=10kb"}, [](auto &c) { return std::to_string(c.smtp().maxSize()); }, "10240"},
        {{"--smtp-check=dkim"}, [](auto &c) { return std::to_string(c.smtp().dkimSignatures()); }, "5"},
        {{"--smtp-dkim-signatures=-2"}, [](auto &c) { return std::to_string(c.smtp().dkimSignatures()); }, "0"},
        {{"--smtp-sink-ip=2001:db8::25", "--smtp-sink-port=2525"},
         [](auto &c)
         {
             return c.smtp().sink().hostname() + " " + DNS::Printable(*c.smtp().sink().address()).data() + " " +
                    std::to_string(c.smtp().sink().port());
         },
         "2001:db8::25 2001:db8::25 2525"},
        // the address wins over the ip
        {{"--smtp-sink-ip=192.0.2.1", "--smtp-sink-address=192.0.2.2"},
         [](auto &c) { return c.smtp().sink().hostname() + " " + DNS::Printable(*c.smtp().sink().address()).data(); },
         "192.0.2.2 192.0.2.2"},
        {{"--www-connections=0", "--www-auth=hardcoded://a:b"},
         [](auto &c) { return std::to_string(c.web().connections()) + " " + c.web().auth(); },
         "1 hardcoded://a:b"},
        {{"--www-password=pw"}, [](auto &c) { return c.web().auth(); }, "hardcoded://kestrom:pw"},
        {{"--www-ip=127.0.0.1;::1", "--www-secure-port=8443-8444"},
         [](auto &c)
         { return std::to_string(c.web().ips().size()) + ":" + std::to_string(c.web().securePorts().size()); },
         "2:2"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(c.read(*build(c.args)), c.expected);
    }
}

TEST(ConfigSmtp, PerDirectionLimitsAreCappedOnlyByANonZeroTotal)
{
    Build build;
    struct Case
    {
        const char *total;
        const char *direction;
        uint64_t expected;
    } cases[] = {
        {"0", "0", 0}, {"0", "5", 5}, {"10", "0", 0}, {"10", "5", 5}, {"3", "5", 3}, {"0", "-2", 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.total) + "/" + c.direction);
        auto config =
            build({std::string("--smtp-connections=") + c.total, std::string("--smtp-connections-out=") + c.direction,
                   std::string("--smtp-connections-in=") + c.direction});
        EXPECT_EQ(config->smtp().connectionsOut(), c.expected);
        EXPECT_EQ(config->smtp().connectionsIn(), c.expected);
    }
}

TEST(ConfigSmtp, Refusals)
{
    Build build;
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--smtp-ip=0.0.0.0,any"}, "smtp-ip: Name or service not known"},
        {{"--smtp-port=smtp"}, "smtp-port: invalid port \"smtp\""},
        {{"--smtp-range=10.0.0.0/8;mail.example"}, "smtp-range: invalid IP address supplied"},
        {{"--smtp-sink-ip=sink.example"}, "smtp-sink-ip: Name or service not known"},
        {{"--spamassassin-port=70000"}, "spamassassin-port must be a number from 0 to 65535"},
        {{"--smtp-sink-port=-1"}, "smtp-sink-port must be a number from 0 to 65535"},
        {{"--smtp-certificate=" + build.dir().path("none/c.pem")},
         std::string(strerror(ENOENT)) + " (" + build.dir().path("none/c.pem") + ")"},
        {{"--www-port=0"}, "www-port: invalid port \"0\""},
        {{"--www-management-only=sometimes"},
         "www-management-only needs a boolean value (yes/no, true/false, on/off, 1/0)"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(build.failure(c.args), c.expected);
    }
}

namespace
{

// The verdict of one login check on the console's engine.
std::string login(const Config::Web &web, const char *user, const char *password)
{
    struct Verdict : Norvander::Auth::Handler
    {
        std::string text = "none";
        void onSuccess(const Norvander::Auth::Operation *) override { text = "accepted"; }
        void onFailed(const Norvander::Auth::Operation *) override { text = "refused"; }
    } verdict;
    Norvander::Event::ThreadLoop loop;
    Norvander::Auth::Context context(&loop, web.auth().c_str());
    context.authenticate(user, password, &verdict);
    ev_run(loop.loop(), 0);
    return verdict.text;
}

} // namespace

TEST(ConfigWeb, WithoutPasswordOrEngineTheConsoleAdmitsNobodyAndSaysSo)
{
    Build build;
    auto open = build();
    EXPECT_TRUE(open->web().loginless());
    EXPECT_EQ(login(open->web(), "kestrom", ""), "refused");
    EXPECT_EQ(login(open->web(), "kestrom", "kestrom"), "refused");
    ASSERT_EQ(open->warnings().size(), 1u);
    EXPECT_NE(open->warnings()[0].find("no console login"), std::string::npos);

    auto locked = build({"--www-password=s3cret"});
    EXPECT_FALSE(locked->web().loginless());
    EXPECT_TRUE(locked->warnings().empty());
    EXPECT_EQ(login(locked->web(), "kestrom", "s3cret"), "accepted");
    EXPECT_EQ(login(locked->web(), "kestrom", ""), "refused");
    EXPECT_EQ(login(locked->web(), "admin", "s3cret"), "refused");

    auto engine = build({"--www-auth=hardcoded://admin:pw"});
    EXPECT_TRUE(engine->warnings().empty());
    EXPECT_EQ(login(engine->web(), "admin", "pw"), "accepted");
    EXPECT_EQ(login(engine->web(), "kestrom", ""), "refused");
}

TEST(ConfigWeb, APasswordTheLoginListWouldCutIsRefused)
{
    // The list splits at commas and drops blanks at the end: "first,admin:x" would let in
    // kestrom with "first" alone, and admin with "x".
    Build build;
    for (const char *cut : {"first,admin:x", "pw "})
        EXPECT_EQ(build.failure({std::string("--www-password=") + cut}),
                  "www-password may not contain a comma or end in a blank")
            << cut;
    auto kept = build({"--www-password= p:w d"});
    EXPECT_EQ(login(kept->web(), "kestrom", " p:w d"), "accepted");
    EXPECT_EQ(login(kept->web(), "kestrom", "p:w d"), "refused");
    // an engine of its own leaves the password unused
    EXPECT_EQ(build.failure({"--www-password=a,b", "--www-auth=hardcoded://admin:pw"}), "accepted");
}

TEST(ConfigWeb, CertificatesAreLoadedAndPairedAtStartUp)
{
    Build build;
    auto make = [&](const std::string &name)
    {
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=kestrom.test -days 2 -keyout " +
                              build.dir().path(name + ".key") + " -out " + build.dir().path(name + ".crt") +
                              " >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    };
    make("a");
    make("b");
    auto broken =
        build.dir().write("broken.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    auto garbage = build.dir().write("garbage.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    auto cert = [&](const std::string &path) { return "--www-certificate=" + path; };
    auto key = [&](const std::string &path) { return "--www-privatekey=" + path; };
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{cert(build.dir().path("a.crt")), key(build.dir().path("a.key")), "--www-secure-port=8443"}, "accepted"},
        {{cert(broken), key(build.dir().path("a.key"))}, "Invalid certificate " + broken},
        {{cert(build.dir().path("missing.crt"))}, "Invalid certificate " + build.dir().path("missing.crt")},
        {{cert(build.dir().path("a.crt")), key(garbage)}, "Invalid RSA private key"},
        {{key(build.dir().path("missing.key"))}, "Invalid RSA private key"},
        // a certificate where a key belongs
        {{key(build.dir().path("a.crt"))}, "Invalid RSA private key"},
        {{cert(build.dir().path("a.crt")), key(build.dir().path("b.key")), "--www-secure-port=8443"},
         "Web certificate does not match private key"},
        // without secure ports the pair is never used together
        {{cert(build.dir().path("a.crt")), key(build.dir().path("b.key"))}, "accepted"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(build.failure(c.args), c.expected);
    }
    auto config = build({cert(build.dir().path("./a.crt")), key(build.dir().path("a.key"))});
    EXPECT_EQ(config->web().certificate(), build.dir().path("a.crt"));
    EXPECT_EQ(config->web().privateKey(), build.dir().path("a.key"));
}
