#include "config/localips.h"
#include "config/version.h"
#include "helpers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

using ConfigTest::Build;

TEST(ConfigSections, Defaults)
{
    Build build;
    auto config = build();
    const auto &server = config->server();
    EXPECT_EQ(server.user(), "");
    EXPECT_EQ(server.lock(), "/tmp/kestrom.pid");
    EXPECT_FALSE(server.daemon());
    EXPECT_FALSE(server.loopback());
    EXPECT_EQ(server.ips().count(Norvander::Dns::IpAddress("127.0.0.1")), 0u);
    EXPECT_TRUE(server.crashReport());
    EXPECT_TRUE(server.crashPost());
    EXPECT_EQ(server.crashReportUrl(), "");

    const auto &database = config->database();
    EXPECT_EQ(database.dsn().file(), build.dir().path("s.sqlite"));
    EXPECT_EQ(database.ttl(), 600);
    EXPECT_TRUE(database.validate());
    EXPECT_EQ(&database.identifier(), &config->identifier());
    EXPECT_STREQ(Config::Database::fallback, "sqlite:///var/lib/kestrom/settings.sqlite");

    const auto &storage = config->storage();
    EXPECT_EQ(storage.address(), "");
    EXPECT_EQ(storage.threads(), 1);
    EXPECT_EQ(storage.timeout(), 20);
    EXPECT_EQ(storage.reschedule(), 120);
    EXPECT_EQ(storage.ttl(), 3600);
    EXPECT_FALSE(storage.storeIncoming());
    EXPECT_FALSE(storage.storeOutgoing());

    const auto &download = config->download();
    EXPECT_EQ(download.cache(), "");
    EXPECT_EQ(download.ttl(), 3600);
    EXPECT_EQ(download.userAgent(), "Kestrom 5.16.2");
    EXPECT_TRUE(download.blacklist().empty());
    EXPECT_EQ(download.proxy(), "");

    const auto &email = config->email();
    EXPECT_EQ(email.maxDeliverTime(), 86400);
    EXPECT_EQ(email.maxAttempts(), 0);
    EXPECT_EQ(email.maxReturns(), 20);
    EXPECT_EQ(email.intervals(), (std::vector<long>{600, 600, 1800, 1800, 3600, 3600, 7200}));
    EXPECT_TRUE(email.validateEnvelope());
    EXPECT_TRUE(email.validateRecipient());
    EXPECT_EQ(email.defaultIps().type(), fjson_type_array);
    EXPECT_EQ(email.defaultIps().size(), 0u);
    EXPECT_EQ(email.smarthost(), "");
    EXPECT_EQ(email.smarthostPort(), 25);
    EXPECT_FALSE(email.messageTracing());
    EXPECT_EQ(config->dsn().notify(), "NEVER");
    EXPECT_EQ(config->dsn().ret(), "HDRS");

    const auto &resolver = config->resolver();
    EXPECT_TRUE(resolver.nameservers().empty());
    EXPECT_EQ(resolver.interval(), 5.0);
    EXPECT_EQ(resolver.timeout(), 5.0);
    EXPECT_EQ(resolver.attempts(), 2);
    EXPECT_EQ(resolver.capacity(), 128);
    EXPECT_EQ(resolver.sockets(), 4);
    EXPECT_FALSE(resolver.rotate());
    EXPECT_EQ(resolver.bufferSize(), 1024u * 1024u);
    EXPECT_EQ(resolver.minTtl(), 0u);

    EXPECT_EQ(config->plugins().directory(), "");
    const auto &spool = config->spool();
    EXPECT_EQ(spool.directory(), "");
    EXPECT_EQ(spool.failDirectory(), "");
    EXPECT_EQ(spool.delay(), 1.0);
    EXPECT_EQ(spool.threads(), 1);
    EXPECT_EQ(spool.openFiles(), 10);
    EXPECT_TRUE(spool.remove());
    EXPECT_TRUE(spool.extract());

    EXPECT_TRUE(config->logging().stderr());
    EXPECT_FALSE(config->cli().version());
    EXPECT_FALSE(config->cli().envelope());
    EXPECT_STREQ(external_version(), "5.16.2");
}

TEST(ConfigSections, ClampsAndDerivedValues)
{
    Build build;
    // a number per case: what the section keeps of the text
    struct Case
    {
        const char *option;
        std::function<double(const Config::File &)> read;
        double expected;
    } cases[] = {
        {"--database-ttl=0", [](auto &c) { return c.database().ttl(); }, 1},
        {"--database-ttl=-5", [](auto &c) { return c.database().ttl(); }, 1},
        {"--database-ttl=90s", [](auto &c) { return c.database().ttl(); }, 90},
        {"--storage-threads=0", [](auto &c) { return c.storage().threads(); }, 1},
        {"--storage-timeout=-1", [](auto &c) { return c.storage().timeout(); }, 0},
        {"--storage-reschedule=-1", [](auto &c) { return c.storage().reschedule(); }, 0},
        {"--storage-ttl=-1", [](auto &c) { return c.storage().ttl(); }, 0},
        {"--download-ttl=-7", [](auto &c) { return c.download().ttl(); }, -7},
        {"--smarthost-port=0", [](auto &c) { return c.email().smarthostPort(); }, 25},
        {"--smarthost-port=587", [](auto &c) { return c.email().smarthostPort(); }, 587},
        {"--dns-interval=0.01", [](auto &c) { return c.resolver().interval(); }, 0.1},
        {"--dns-interval=61", [](auto &c) { return c.resolver().interval(); }, 60},
        {"--dns-interval=nan", [](auto &c) { return c.resolver().interval(); }, 0.1},
        {"--dns-timeout=1000", [](auto &c) { return c.resolver().timeout(); }, 300},
        {"--dns-attempts=0", [](auto &c) { return c.resolver().attempts(); }, 1},
        {"--dns-attempts=51", [](auto &c) { return c.resolver().attempts(); }, 50},
        {"--dns-capacity=0", [](auto &c) { return c.resolver().capacity(); }, 1},
        {"--dns-capacity=9999", [](auto &c) { return c.resolver().capacity(); }, 5000},
        {"--dns-sockets=0", [](auto &c) { return c.resolver().sockets(); }, 1},
        {"--dns-buffersize=-1MB", [](auto &c) { return double(c.resolver().bufferSize()); }, 0},
        {"--dns-buffersize=2kb", [](auto &c) { return double(c.resolver().bufferSize()); }, 2048},
        {"--dns-min-ttl=300", [](auto &c) { return c.resolver().minTtl(); }, 300},
        {"--dns-min-ttl=-1", [](auto &c) { return c.resolver().minTtl(); }, 0},
        {"--dns-rotate=yes", [](auto &c) { return c.resolver().rotate(); }, 1},
        {"--spool-threads=0", [](auto &c) { return c.spool().threads(); }, 1},
        {"--spool-open-files=0", [](auto &c) { return c.spool().openFiles(); }, 1},
        {"--spool-delay=0.25", [](auto &c) { return c.spool().delay(); }, 0.25},
        {"--server-id=2147483647", [](auto &c) { return c.identifier().value(); }, 2147483647},
        {"--server-id=7", [](auto &c) { return c.identifier().value(); }, 7},
        {"--storage-policy=all", [](auto &c) { return c.storage().storeIncoming() + 2 * c.storage().storeOutgoing(); },
         3},
        {"--storage-policy=in", [](auto &c) { return c.storage().storeIncoming() + 2 * c.storage().storeOutgoing(); },
         1},
        {"--storage-policy=out", [](auto &c) { return c.storage().storeIncoming() + 2 * c.storage().storeOutgoing(); },
         2},
        {"--validate-envelope=loose", [](auto &c) { return c.email().validateEnvelope(); }, 0},
        {"--validate-recipient=Strict", [](auto &c) { return c.email().validateRecipient(); }, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(c.read(*build({c.option})), c.expected);
    }

    auto config =
        build({"--retry-interval=60; 120,,300", "--proxy-server=http://proxy:3128", "--spool-fail-directory=/x",
               "--smtp-defaultip=10.0.0.1, 2001:DB8::1", "--envelope=a@example.org", "b@example.org", "c@example.net"});
    EXPECT_EQ(config->email().intervals(), (std::vector<long>{60, 120, 300}));
    EXPECT_EQ(config->download().proxy(), "http://proxy:3128");
    EXPECT_EQ(config->spool().failDirectory(), "/x/");
    EXPECT_EQ(config->email().defaultIps().size(), 2u);
    EXPECT_STREQ(config->email().defaultIps().get(1).c_str(), "2001:db8::1");
    EXPECT_EQ(config->cli().envelope()->utf8, "a@example.org");
    ASSERT_EQ(config->cli().recipients().size(), 2u);
    EXPECT_EQ(config->cli().recipients()[1].utf8, "c@example.net");
    // an explicitly empty download proxy is no proxy, whatever proxy-server says
    EXPECT_EQ(build({"--proxy-server=http://proxy:3128", "--download-proxy="})->download().proxy(), "");
    // the newest name of the default addresses wins over the older ones
    EXPECT_EQ(build({"--smtp-defaultip=10.0.0.1", "--smtp-default-ips=10.0.0.2"})->email().defaultIps().get(0).str(),
              "10.0.0.2");
}

TEST(ConfigSections, DerivedIdentifierStaysPositiveAndFollowsThePorts)
{
    Build build;
    auto first = build()->identifier().value();
    EXPECT_GE(first, 1);
    EXPECT_EQ(build()->identifier().value(), first);
    EXPECT_NE(build({"--www-port=8486"})->identifier().value(), first);
    EXPECT_NE(build({"--www-secure-port=443"})->identifier().value(), first);
}

TEST(ConfigSections, Refusals)
{
    Build build;
    auto file = build.dir().write("plain", "");
    auto closed = build.dir().path("closed");
    mkdir(closed.c_str(), 0700);
    auto readable = build.dir().path("readable");
    mkdir(readable.c_str(), 0755);
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--retry-interval=600,ten"}, "non-numeric interval"},
        {{"--retry-interval=600,-5"}, "interval must be higher than zero"},
        {{"--retry-interval=600,0"}, "interval must be higher than zero"},
        {{"--retry-interval=,"}, "retry-interval needs at least one interval"},
        {{"--storage-policy=ALL"}, "valid storage policies are \"all\", \"in\", \"out\" and \"none\""},
        {{"--envelope=someone@"}, "someone@ is not a valid envelope address"},
        {{"--envelope=a@example.org trailing"}, "a@example.org trailing is not a valid envelope address"},
        {{"ok@example.org", "nobody"}, "nobody is not a valid recipient address"},
        {{"--spool-directory=" + file}, file + " is not a valid directory"},
        {{"--spool-directory=" + readable, "--user=no-such-user-kestrom"},
         "Failed to check permissions, user no-such-user-kestrom does not exist"},
        {{"--spool-directory=" + closed, "--user=nobody"}, "Expected read, write and execute permissions."},
        {{"--spool-directory=" + closed, "--user=nobody", "--spool-remove=no"},
         "Expected read and execute permissions."},
        {{"--spool-directory=" + readable, "--user=nobody"}, "Expected read, write and execute permissions."},
        {{"--database=sqlite://" + build.dir().path("none/s.sqlite")},
         "The settings database (SQLite file " + build.dir().path("none/s.sqlite") +
             ") cannot be opened: " + strerror(ENOENT) + " (" + build.dir().path("none/s.sqlite") + ")"},
        {{"--application-log=syslog," + build.dir().path("none/k.log")},
         std::string(strerror(ENOENT)) + " (" + build.dir().path("none/k.log") + ")"},
        {{"--smtp-default-ips=10.0.0.1,example.org"}, "smtp-default-ips: Name or service not known"},
        {{"--dns-nameserver=1.1.1.1,ns.example"}, "dns-nameserver: Name or service not known"},
        {{"--server-id=2147483648"}, "server-id must be a number from 0 to 2147483647"},
        {{"--server-id=-1"}, "server-id must be a number from 0 to 2147483647"},
        {{"--download-whitelist=10.0.0.0/8;;"}, "download-whitelist: empty entry in address list"},
        {{"--www-port=http"}, "www-port: invalid port \"http\""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(build.failure(c.args), c.expected);
    }
    // the run-as user may use a directory that gives it what it needs
    EXPECT_NO_THROW(build({"--spool-directory=" + readable, "--user=nobody", "--spool-remove=0"}));
    EXPECT_NO_THROW(build({"--spool-directory=" + closed, "--user=root"}));
}
