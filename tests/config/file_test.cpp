#include "config/keys.h"
#include "foundation/logging/stream.h"
#include "global/log.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

using ConfigTest::Build;
using ConfigTest::Environment;

namespace
{

size_t count(const char **table)
{
    size_t n = 0;
    while (table[n] != nullptr)
        ++n;
    return n;
}

} // namespace

TEST(ConfigKeys, TablesHoldEveryKeyOnce)
{
    std::set<std::string> names;
    for (const char **table : {Config::variables, Config::booleans})
        for (size_t i = 0; table[i] != nullptr; ++i)
            EXPECT_TRUE(names.insert(table[i]).second) << table[i];
    EXPECT_EQ(count(Config::variables), 164u);
    EXPECT_EQ(count(Config::booleans), 13u);
    // the group header that the console's users know
    EXPECT_NE(Config::usage().find("Options to prevent that rendered emails are displayed:\n  --render-enabled=VALUE"),
              std::string::npos);
}

TEST(ConfigFile, SourcesOverrideInOrder)
{
    Build build;
    auto a = build.dir().write("a.txt", "smarthost: from-a\nconfig-file = " + build.dir().path("b.txt") + "\n");
    build.dir().write("b.txt", "smarthost: from-b\n");
    build.dir().write("c.txt", "smarthost-username: c\n");

    struct Case
    {
        const char *what;
        const char *environment; // null: not set
        const char *command;     // null: not given
        const char *expected;
    } cases[] = {
        {"the later file wins", nullptr, nullptr, "from-b"},
        {"the environment beats the files", "from-env", nullptr, "from-env"},
        {"an empty environment value is given", "", nullptr, ""},
        {"the command line beats the environment", "from-env", "from-cli", "from-cli"},
        {"an empty command-line value is given", "from-env", "", ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Environment environment;
        if (c.environment) environment.set("KESTROM_SMARTHOST", c.environment);
        std::vector<std::string> args{"--config-file=" + a};
        if (c.command) args.push_back(std::string("-smarthost=") + c.command);
        auto config = build(args);
        EXPECT_EQ(config->email().smarthost(), c.expected);
        EXPECT_EQ(config->path(), a);
    }
}

TEST(ConfigFile, ChainFollowsEachNewNameAndEndsAtARepeat)
{
    Build build;
    auto a = build.dir().path("a.txt"), b = build.dir().path("b.txt"), c = build.dir().path("c.txt");
    build.dir().write("a.txt", "config-file: " + b + "\nsmarthost: a\nsmarthost-username: a\n");
    build.dir().write("b.txt", "config-file: " + c + "\nsmarthost: b\n");
    // back to the first under another spelling: the cycle ends, a is not read again
    build.dir().write("c.txt", "config-file: " + build.dir().path("./a.txt") + "\nsmarthost-port: 2525\n");
    auto config = build({"--config-file", a});
    EXPECT_EQ(config->email().smarthost(), "b");
    EXPECT_EQ(config->email().smarthostUsername(), "a");
    EXPECT_EQ(config->email().smarthostPort(), 2525);
    EXPECT_EQ(config->path(), a);

    // the environment may name the main file too
    {
        Environment environment;
        environment.set("KESTROM_CONFIG_FILE", b);
        auto config = build();
        EXPECT_EQ(config->path(), b);
        // b, c, then a, which comes last and wins
        EXPECT_EQ(config->email().smarthost(), "a");
    }

    // a file naming itself is read once
    build.dir().write("self.txt", "config-file: " + build.dir().path("self.txt") + "\nsmarthost: self\n");
    EXPECT_EQ(build({"--config-file=" + build.dir().path("self.txt")})->email().smarthost(), "self");
}

TEST(ConfigFile, RefusesBadFilesAndCommandLines)
{
    Build build;
    auto unknown = build.dir().write("unknown.txt", "smarthost: x\nbogus-key: 1\n");
    auto broken = build.dir().write("broken.txt", "# comment\nsmart host: x\n");
    auto missing = build.dir().path("missing.txt");
    auto chained = build.dir().write("chained.txt", "config-file: " + missing + "\n");
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--config-file=" + unknown},
         "Unable to load config file " + unknown + ": Unsupported option bogus-key in " + unknown},
        {{"--config-file=" + broken}, "Unable to load config file " + broken + ": Error on line 2 in " + broken},
        {{"--config-file=" + missing},
         "Unable to load config file " + missing + ": File " + missing + " could not be opened"},
        {{"--config-file=" + chained},
         "Unable to load config file " + missing + ": File " + missing + " could not be opened"},
        {{"--no-such-option"}, "Unrecognized option\n\n" + Config::usage()},
        {{"--smarthost"}, "Value missing for option\n\n" + Config::usage()},
        {{"--daemon=yes"}, "Unrecognized option\n\n" + Config::usage()},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(build.failure(c.args), c.expected);
    }
}

TEST(ConfigFile, BooleanSpellings)
{
    Build build;
    struct Case
    {
        const char *value;
        bool expected;
    } cases[] = {{"1", true},  {"yes", true}, {"TRUE", true},   {"On", true},   {"2", true}, {"-1", true},
                 {"0", false}, {"no", false}, {"False", false}, {"OFF", false}, {"", false}, {"00", false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(build({std::string("--message-tracing=") + c.value})->email().messageTracing(), c.expected);
    }
    for (const char *bad : {"maybe", "1x", "yes please"})
        EXPECT_EQ(build.failure({std::string("--database-validate=") + bad}),
                  "database-validate needs a boolean value (yes/no, true/false, on/off, 1/0)");

    // switches: present on the command line, in a file or the environment unless "0" or "false"
    auto on = build.dir().write("on.txt", "daemon: yes\nloopback:\n");
    auto off = build.dir().write("off.txt", "daemon: 0\nloopback: false\n");
    EXPECT_TRUE(build({"--config-file=" + on})->server().daemon());
    EXPECT_TRUE(build({"--config-file=" + on})->server().loopback());
    EXPECT_FALSE(build({"--config-file=" + off})->server().daemon());
    EXPECT_FALSE(build({"--config-file=" + off})->server().loopback());
    EXPECT_TRUE(build({"--disable-crash-post"})->server().crashReport());
    EXPECT_FALSE(build({"--disable-crash-post"})->server().crashPost());
    // crash reports go only to an https URL
    EXPECT_EQ(build({"--crash-report-url=HTTPS://reports.example.com/x"})->server().crashReportUrl(),
              "HTTPS://reports.example.com/x");
    for (const char *bad : {"http://reports.example.com/", "reports.example.com", "https://", "ftp://x/"})
        EXPECT_EQ(build.failure({std::string("--crash-report-url=") + bad}), "crash-report-url must be an https URL")
            << bad;
    Environment environment;
    environment.set("KESTROM_DISABLE_CRASH_REPORT", "");
    EXPECT_FALSE(build()->server().crashReport());
}

TEST(ConfigFile, SecretsReachNoErrorTextAndNoLogLine)
{
    const std::string marker = "Zq7secretMarker";
    Build build;
    std::ostringstream logged;
    Norvander::Logging::Stream stream(Global::log, logged);

    const std::vector<std::string> secrets = {
        "database-address=mysql://user:" + marker + "@db.example/kestrom",
        "smarthost-password=" + marker,
        "storage-address=s3://key:" + marker + "@store.example/bucket",
        "download-cache=http://user:" + marker + "@cache.example/",
        "proxy-server=http://user:" + marker + "@proxy.example:3128",
        "rabbitmq-address=amqp://user:" + marker + "@broker.example/, amqps://user:" + marker + "@backup.example/",
        "cluster-address=amqp://user:" + marker + "@cluster.example/",
        "www-password=" + marker,
        "www-auth=hardcoded://admin:" + marker,
        "smtp-auth=hardcoded://relay:" + marker,
        "smtp-sink-password=" + marker,
    };
    // every error path, each beside the secrets
    const std::vector<std::vector<std::string>> errors = {
        {"--retry-interval=600,x"},
        {"--retry-interval=0"},
        {"--storage-policy=both"},
        {"--envelope=not-an-address"},
        {"not-a-recipient"},
        {"--spool-directory=" + build.dir().path("none")},
        {"--application-log=" + build.dir().path("none/kestrom.log")},
        {"--smtp-default-ips=10.0.0.1;host.invalid"},
        {"--download-blacklist=bad"},
        {"--server-id=4294967296"},
        {"--database-validate=maybe"},
        {"--no-such-option"},
        {"--config-file=" + build.dir().write("unknown.txt", "bogus: " + marker + "\n")},
        {"--config-file=" + build.dir().write("broken.txt", "two words: " + marker + "\n")},
        {"--rabbitmq-outbox="},
        {"--rabbitmq-encoding=zip"},
        {"--rabbitmq-exchange=x", "--cluster-exchange=x"},
        {"--rabbitmq-unroutable=lost"},
        {"--send-bin-log=" + build.dir().path("www.bin")},
        {"--smtp-sink-ip=sink.example"},
        {"--smtp-ip=any"},
        {"--www-port=x"},
        {"--www-certificate=" + build.dir().write("cert.pem", marker + "\n")},
        {"--www-privatekey=" + build.dir().write("key.pem", "-----BEGIN PRIVATE KEY-----\n" + marker + "\n")},
        {"--smtp-sink-password=" + marker, "--send-log=" + build.dir().path("none/send.log")},
        // broken broker addresses that carry a password
        {"--rabbitmq-address=amqp://user:" + marker + "@a/, AMQP://user:" + marker + "@b/"},
        {"--cluster-address=amqq://user:" + marker + "@a/"},
        // broken addresses of the database itself
        {"--database-address=mysql://user:" + marker + "/kestrom"},
        {"--database-address=mysql://user:" + marker + "@db.example:port/kestrom"},
        {"--database-address=user:" + marker + "@db.example/kestrom"},
    };
    auto file = build.dir().path("secrets.txt");
    {
        std::string text;
        for (const auto &secret : secrets)
            text += secret.substr(0, secret.find('=')) + ": " + secret.substr(secret.find('=') + 1) + "\n";
        build.dir().write("secrets.txt", text);
    }
    for (int source = 0; source < 3; ++source)
        for (const auto &error : errors)
        {
            SCOPED_TRACE(std::to_string(source) + " " + error[0]);
            Environment environment;
            std::vector<std::string> args;
            for (const auto &secret : secrets)
            {
                auto key = secret.substr(0, secret.find('='));
                if (source == 1)
                {
                    std::string name = "KESTROM_" + key;
                    for (auto &ch : name)
                        ch = ch == '-' ? '_' : char(toupper(ch));
                    environment.set(name, secret.substr(secret.find('=') + 1));
                }
                if (source == 2) args.push_back("--" + secret);
            }
            if (source == 0 && error[0].rfind("--config-file", 0) != 0) args.push_back("--config-file=" + file);
            args.insert(args.end(), error.begin(), error.end());
            auto text = build.failure(args);
            EXPECT_NE(text, "accepted");
            EXPECT_EQ(text.find(marker), std::string::npos) << text;
        }
    Global::log.flush();
    EXPECT_EQ(logged.str().find(marker), std::string::npos) << logged.str();
}
